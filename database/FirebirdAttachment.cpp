#include "database/FirebirdAttachment.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/text/Errors.h"
#include "database/internal/FirebirdInterfaces.h"
#include "database/internal/FirebirdMessages.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

using namespace firebird;

// Read committed and read-only: sees what is committed, never waits for or
// blocks a writer, and cannot change anything.
Firebird::ITransaction* StartReadOnlyTransaction(IMaster* master, Firebird::IAttachment* attachment,
                                                 ThrowStatusWrapper* status) {
    Builder tpb(
        master->getUtilInterface()->getXpbBuilder(status, Firebird::IXpbBuilder::TPB, nullptr, 0));
    tpb->insertTag(status, isc_tpb_read);
    tpb->insertTag(status, isc_tpb_read_committed);
    tpb->insertTag(status, isc_tpb_rec_version);
    tpb->insertTag(status, isc_tpb_nowait);
    return attachment->startTransaction(status, tpb->getBufferLength(status),
                                        tpb->getBuffer(status));
}

// Firebird 4's item for the wire crypt plugin's name; a Firebird 3 server
// answers it with isc_info_error.
constexpr unsigned char kInfoWireCrypt = 140;

// An integer of an info answer: little-endian, of `length` bytes.
std::int64_t InfoInteger(const unsigned char* data, unsigned length) {
    std::uint64_t value = 0;
    for (unsigned i = length; i > 0; --i)
        value = (value << 8) | data[i - 1];
    // Sign-extended from its own width, as isc_portable_integer does.
    if (length > 0 && length < 8 && (data[length - 1] & 0x80))
        value |= ~std::uint64_t{0} << (8 * length);
    return static_cast<std::int64_t>(value);
}

// The items of a getInfo() answer: an item code, a two-byte length and its
// data each, up to isc_info_end.
AttachmentInfo ParseInfo(const unsigned char* buffer, std::size_t size) {
    AttachmentInfo info;
    std::size_t at = 0;
    while (at + 3 <= size && buffer[at] != isc_info_end && buffer[at] != isc_info_truncated) {
        const unsigned char item = buffer[at];
        const unsigned length = static_cast<unsigned>(InfoInteger(buffer + at + 1, 2) & 0xFFFF);
        const unsigned char* const data = buffer + at + 3;
        if (at + 3 + length > size)
            break;
        if (item == isc_info_firebird_version && length >= 2 && data[1] + 2u <= length) {
            // A count, then that many counted texts: the server's first.
            info.serverVersion.assign(reinterpret_cast<const char*>(data + 2), data[1]);
        } else if (item == fb_info_conn_flags) {
            info.wireEncrypted =
                (InfoInteger(data, length) & isc_dpb_addr_flag_conn_encrypted) != 0;
        } else if (item == kInfoWireCrypt) {
            info.wireCryptPlugin.assign(reinterpret_cast<const char*>(data), length);
        }
        at += 3 + length;
    }
    return info;
}

} // namespace

FirebirdAttachment::FirebirdAttachment(FirebirdClient& client,
                                       const BranchConnectionSettings& settings)
    : client_(client) {
    const std::string target = ConnectionString(settings);
    const AttachmentParameters parameters = AttachmentParametersFor(settings);
    // The client takes these as C strings: a NUL would cut them short and
    // send something other than what was configured. Named by the
    // configuration file's keys, which is where the user can mend them.
    const std::pair<const char*, const std::string*> texts[] = {
        {"SERVER", &settings.hostName},
        {"DATABASE", &settings.database},
        {"USER", &parameters.user},
        {"PASSWORD", &parameters.password},
        {"the character set", &parameters.characterSet}};
    for (const auto& [key, text] : texts) {
        if (text->find('\0') != std::string::npos)
            throw DatabaseError(std::string("The connection setting ") + key +
                                " holds a NUL character and cannot be sent to the server.");
    }

    IMaster* const master = client_.Master();
    try {
        Status owner(master);
        ThrowStatusWrapper* const status = owner.Wrapper();
        Builder dpb(master->getUtilInterface()->getXpbBuilder(status, Firebird::IXpbBuilder::DPB,
                                                              nullptr, 0));
        dpb->insertString(status, isc_dpb_user_name, parameters.user.c_str());
        dpb->insertString(status, isc_dpb_password, parameters.password.c_str());
        if (!parameters.characterSet.empty())
            dpb->insertString(status, isc_dpb_lc_ctype, parameters.characterSet.c_str());
        dpb->insertInt(status, isc_dpb_sql_dialect, parameters.sqlDialect);
        // Our text is UTF-8: the path, user, password and program name
        // are sent as such rather than read in the system's code page.
        dpb->insertTag(status, isc_dpb_utf8_filename);
        // Left to itself, the client adds the program's path converted
        // through the C library's locale, which fails for a folder such
        // as "Área de Trabalho" under the C locale ("Cannot transliterate
        // character between character sets"). It still adds the process
        // id itself.
        static const std::string processName = AttachmentProcessName(platform::ExecutablePath());
        if (!processName.empty())
            dpb->insertString(status, isc_dpb_process_name, processName.c_str());

        Ref<Firebird::IProvider> provider(master->getDispatcher());
        attachment_ = provider->attachDatabase(status, target.c_str(), dpb->getBufferLength(status),
                                               dpb->getBuffer(status));
        master_ = master;
        dialect_ = parameters.sqlDialect;
    } catch (const FbException& error) {
        throw client_.StatusError(error.getStatus()->getErrors());
    }
}

FirebirdAttachment::~FirebirdAttachment() {
    if (pending_)
        CloseOrDrop(master_, pending_,
                    [](Firebird::ITransaction* open, Firebird::CheckStatusWrapper* status) {
                        open->rollback(status);
                    });
    if (attachment_)
        CloseOrDrop(master_, attachment_,
                    [](Firebird::IAttachment* ending, Firebird::CheckStatusWrapper* status) {
                        ending->detach(status);
                    });
}

void FirebirdAttachment::CommitAndDetach() {
    IMaster* const master = master_;
    try {
        Status owner(master);
        ThrowStatusWrapper* const status = owner.Wrapper();
        // Each call releases its object when it succeeds; a failure leaves it
        // to the destructor, which drops what the server could not end.
        if (pending_) {
            pending_->commit(status);
            pending_ = nullptr;
        }
        attachment_->detach(status);
        attachment_ = nullptr;
    } catch (const FbException& error) {
        throw client_.StatusError(error.getStatus()->getErrors());
    }
}

AttachmentInfo FirebirdAttachment::Info() {
    static constexpr unsigned char kItems[] = {isc_info_firebird_version, fb_info_conn_flags,
                                               kInfoWireCrypt, isc_info_end};
    unsigned char answer[512] = {};
    try {
        Status owner(master_);
        attachment_->getInfo(owner.Wrapper(), sizeof kItems, kItems, sizeof answer, answer);
    } catch (const FbException& error) {
        throw client_.StatusError(error.getStatus()->getErrors());
    }
    return ParseInfo(answer, sizeof answer);
}

std::optional<std::vector<FirebirdValue>>
FirebirdAttachment::ReadFirstRow(std::string_view sql,
                                 const std::vector<std::int64_t>& parameters) {
    IMaster* const master = master_;
    try {
        const std::string statement(sql);
        Status owner(master);
        ThrowStatusWrapper* const status = owner.Wrapper();

        Transaction transaction(master, StartReadOnlyTransaction(master, attachment_, status));
        Ref<Firebird::IStatement> prepared(attachment_->prepare(
            status, transaction.get(), static_cast<unsigned>(statement.size()), statement.c_str(),
            static_cast<unsigned>(dialect_), Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        Message input = BindIntegers(prepared.get(), status, parameters);
        Output output = DescribeOutput(prepared.get(), status);

        Ref<Firebird::IResultSet> cursor(
            prepared->openCursor(status, transaction.get(), input.metadata.get(),
                                 input.metadata.get() ? input.buffer.data() : nullptr,
                                 output.message.metadata.get(), 0));
        std::optional<std::vector<FirebirdValue>> values;
        if (cursor->fetchNext(status, output.message.buffer.data()) == IStatus::RESULT_OK)
            values = ReadRow(output.columns, output.message.buffer,
                             BlobSource{attachment_, transaction.get()}, status);
        cursor.ReleaseThrough([&](Firebird::IResultSet* open) { open->close(status); });
        prepared.ReleaseThrough([&](Firebird::IStatement* done) { done->free(status); });
        pending_ = transaction.Leave();
        return values;
    } catch (const FbException& error) {
        throw client_.StatusError(error.getStatus()->getErrors());
    }
}

} // namespace vorn

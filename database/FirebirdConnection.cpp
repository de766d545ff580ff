#include "database/FirebirdConnection.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "core/Errors.h"
#include "core/IntegerRules.h"
#include "core/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

using Firebird::FbException;
using Firebird::IMaster;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

// One status object for one piece of work. The wrapper throws FbException,
// which holds a copy of the status, so the original can go with this scope.
class Status {
  public:
    explicit Status(IMaster* master) : raw_(master->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    ThrowStatusWrapper* Wrapper() { return &wrapper_; }

  private:
    IStatus* raw_;
    ThrowStatusWrapper wrapper_;
};

// Owns one reference of a reference-counted interface. Calls that end an
// object (commit, close, free, detach) release it themselves when they
// succeed; Take() hands the reference over to such a call.
template <class Interface> class Ref {
  public:
    explicit Ref(Interface* pointer = nullptr) : pointer_(pointer) {}
    ~Ref() {
        if (pointer_)
            pointer_->release();
    }
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref& operator=(Ref&&) = delete;

    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    void Reset(Interface* pointer) {
        if (pointer_)
            pointer_->release();
        pointer_ = pointer;
    }
    // For a call that releases the object when it succeeds: the reference is
    // dropped only after that success, so a failure still releases it here.
    template <class Call> void End(Call&& call) {
        call(pointer_);
        pointer_ = nullptr;
    }

  private:
    Interface* pointer_;
};

// Owns a parameter-block builder (disposable, not reference-counted).
class Builder {
  public:
    explicit Builder(Firebird::IXpbBuilder* builder) : builder_(builder) {}
    ~Builder() { builder_->dispose(); }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    Firebird::IXpbBuilder* operator->() const { return builder_; }

  private:
    Firebird::IXpbBuilder* builder_;
};

// Ends an object with a call that releases it when it succeeds (rollback,
// detach) and cannot throw. When that call fails the object is of no more use
// either (a connection the server has already lost cannot be detached
// cleanly, but it is gone all the same), so only the reference is dropped.
template <class Interface, class End>
void EndOrRelease(IMaster* master, Interface* object, End end) {
    IStatus* const raw = master->getStatus();
    Firebird::CheckStatusWrapper status(raw);
    end(object, &status);
    if (status.getState() & IStatus::STATE_ERRORS)
        object->release();
    raw->dispose();
}

// A transaction that is rolled back unless it was committed.
class Transaction {
  public:
    Transaction(IMaster* master, Firebird::ITransaction* transaction)
        : master_(master), transaction_(transaction) {}
    ~Transaction() {
        if (transaction_)
            EndOrRelease(master_, transaction_,
                         [](Firebird::ITransaction* open, Firebird::CheckStatusWrapper* status) {
                             open->rollback(status);
                         });
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Firebird::ITransaction* get() const { return transaction_; }
    void Commit(ThrowStatusWrapper* status) {
        transaction_->commit(status);
        transaction_ = nullptr;
    }

  private:
    IMaster* master_;
    Firebird::ITransaction* transaction_;
};

// The attachment of a connection, detached when it is reset or goes.
class Attachment {
  public:
    Attachment() = default;
    ~Attachment() { Detach(); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    Firebird::IAttachment* get() const { return attachment_; }
    void Reset(IMaster* master, Firebird::IAttachment* attachment) {
        Detach();
        master_ = master;
        attachment_ = attachment;
    }
    void Detach() {
        if (Firebird::IAttachment* const open = std::exchange(attachment_, nullptr))
            EndOrRelease(master_, open,
                         [](Firebird::IAttachment* ending, Firebird::CheckStatusWrapper* status) {
                             ending->detach(status);
                         });
    }

  private:
    IMaster* master_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
};

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    return upper;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// What a fetched column is turned into by the client before we see it.
enum class Kind { Integer, Float, Text, Null };

struct Column {
    std::string name;
    Kind kind = Kind::Null;
    unsigned type = 0;        // SQL_TEXT or SQL_VARYING for text
    bool blankPadded = false; // char text: the blanks at its end are padding
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

struct Value {
    bool null = true;
    std::int64_t integer = 0;
    double floating = 0.0;
    std::string bytes; // Windows-1252, as delivered, without the padding of a char
};

std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t RoundToInt32(double value) {
    if (std::isnan(value))
        return 0;
    const double limited = std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(std::llround(limited));
}

// A decimal number in the C locale's notation; 0.0 when the text is not one.
double TextToDouble(std::string_view text) {
    text = TrimControl(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0.0;
    return value;
}

std::string DoubleToText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Character set OCTETS: bytes rather than text, padded with NUL bytes.
constexpr unsigned kOctetsCharSet = 1;

// Firebird marks the nullable flavour of a type by its lowest bit: every
// type code is even, and the code one above it is the same type with a null
// indicator.
constexpr unsigned Nullable(unsigned type) {
    return type + 1;
}
constexpr unsigned WithoutNullable(unsigned type) {
    return type & ~1u;
}

// A message as the client lays it out: its description and a buffer for it.
struct Message {
    Ref<Firebird::IMessageMetadata> metadata; // null for a message of no fields
    std::vector<unsigned char> buffer;
};

struct Output {
    std::vector<Column> columns;
    Message message;
};

// Declares field `index` of a message being built as a nullable `type` of
// `length` bytes, without subtype or scale.
void Declare(Firebird::IMetadataBuilder* builder, ThrowStatusWrapper* status, unsigned index,
             unsigned type, unsigned length) {
    builder->setType(status, index, Nullable(type));
    builder->setSubType(status, index, 0);
    builder->setScale(status, index, 0);
    builder->setLength(status, index, length);
}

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

// The input message of a prepared statement with the bound values in it.
// Every parameter travels as a nullable 64-bit integer; one that was not
// bound is sent as null.
Message BindParameters(Firebird::IStatement* prepared, ThrowStatusWrapper* status,
                       const PositionalStatement& statement,
                       const std::map<std::string, std::int32_t>& bound) {
    Ref<Firebird::IMessageMetadata> declared(prepared->getInputMetadata(status));
    const unsigned count = declared->getCount(status);
    if (count != statement.parameterNames.size())
        throw DatabaseError("The statement has " + std::to_string(count) + " parameters where " +
                            std::to_string(statement.parameterNames.size()) + " were expected");
    Message input;
    if (count == 0)
        return input;
    Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(status));
    for (unsigned i = 0; i < count; ++i)
        Declare(builder.get(), status, i, SQL_INT64, sizeof(std::int64_t));
    input.metadata.Reset(builder->getMetadata(status));
    input.buffer.assign(input.metadata->getMessageLength(status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const auto value = bound.find(statement.parameterNames[i]);
        const std::int16_t null = value == bound.end() ? -1 : 0;
        const std::int64_t integer = null ? 0 : value->second;
        std::memcpy(&input.buffer[input.metadata->getNullOffset(status, i)], &null, sizeof null);
        std::memcpy(&input.buffer[input.metadata->getOffset(status, i)], &integer, sizeof integer);
    }
    return input;
}

// What field `index` of the declared output becomes. Numbers come as a 64-bit
// integer when they have no decimals and as a double otherwise, whatever
// their declared type; text comes as the connection's character set delivers
// it; anything else as the text the server writes for it.
Column DescribeColumn(Firebird::IMessageMetadata* declared, Firebird::IMetadataBuilder* builder,
                      ThrowStatusWrapper* status, unsigned index) {
    Column column;
    column.name = declared->getAlias(status, index);
    const unsigned type = WithoutNullable(declared->getType(status, index));
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        column.kind = declared->getScale(status, index) == 0 ? Kind::Integer : Kind::Float;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        column.kind = Kind::Float;
        break;
    case SQL_NULL:
        column.kind = Kind::Null;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        column.kind = Kind::Text;
        column.type = type;
        column.blankPadded =
            type == SQL_TEXT && declared->getCharSet(status, index) != kOctetsCharSet;
        break;
    default:
        // Dates, times, booleans, blobs.
        column.kind = Kind::Text;
        column.type = SQL_VARYING;
        Declare(builder, status, index, SQL_VARYING, 32765);
        break;
    }
    if (column.kind == Kind::Integer)
        Declare(builder, status, index, SQL_INT64, sizeof(std::int64_t));
    else if (column.kind == Kind::Float)
        Declare(builder, status, index, SQL_DOUBLE, sizeof(double));
    return column;
}

// The columns of a prepared statement and the output message they are
// fetched into.
Output DescribeOutput(Firebird::IStatement* prepared, ThrowStatusWrapper* status) {
    Ref<Firebird::IMessageMetadata> declared(prepared->getOutputMetadata(status));
    const unsigned count = declared->getCount(status);
    Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(status));
    Output output;
    for (unsigned i = 0; i < count; ++i)
        output.columns.push_back(DescribeColumn(declared.get(), builder.get(), status, i));
    output.message.metadata.Reset(builder->getMetadata(status));
    Firebird::IMessageMetadata* const metadata = output.message.metadata.get();
    for (unsigned i = 0; i < count; ++i) {
        output.columns[i].offset = metadata->getOffset(status, i);
        output.columns[i].nullOffset = metadata->getNullOffset(status, i);
        output.columns[i].length = metadata->getLength(status, i);
    }
    output.message.buffer.assign(metadata->getMessageLength(status), 0);
    return output;
}

// One column's value out of a fetched row.
Value ReadValue(const Column& column, const std::vector<unsigned char>& row) {
    Value value;
    std::int16_t null = 0;
    std::memcpy(&null, &row[column.nullOffset], sizeof null);
    value.null = null != 0 || column.kind == Kind::Null;
    if (value.null)
        return value;
    const unsigned char* const data = &row[column.offset];
    switch (column.kind) {
    case Kind::Integer:
        std::memcpy(&value.integer, data, sizeof value.integer);
        break;
    case Kind::Float:
        std::memcpy(&value.floating, data, sizeof value.floating);
        break;
    case Kind::Text:
        if (column.type == SQL_VARYING) {
            std::uint16_t length = 0;
            std::memcpy(&length, data, sizeof length);
            length = static_cast<std::uint16_t>(std::min<unsigned>(length, column.length));
            value.bytes.assign(reinterpret_cast<const char*>(data) + sizeof length, length);
        } else {
            value.bytes.assign(reinterpret_cast<const char*>(data), column.length);
        }
        // The server pads a char value with blanks to its declared length.
        // They are no part of the value (Firebird ignores them when it
        // compares), and a code "123" padded to ten bytes is still 123.
        if (column.blankPadded)
            value.bytes.erase(value.bytes.find_last_not_of(' ') + 1);
        break;
    case Kind::Null:
        break;
    }
    return value;
}

std::vector<Value> ReadRow(const std::vector<Column>& columns,
                           const std::vector<unsigned char>& row) {
    std::vector<Value> values;
    values.reserve(columns.size());
    for (const Column& column : columns)
        values.push_back(ReadValue(column, row));
    return values;
}

class FirebirdBranchConnection;

class FirebirdStockQuery final : public StockQuery {
  public:
    explicit FirebirdStockQuery(FirebirdBranchConnection& connection);
    ~FirebirdStockQuery() override;

    void Close() override {
        columns_.clear();
        row_.reset();
    }
    void ClearSql() override {
        Close();
        sql_.clear();
        lineCount_ = 0;
        parameters_.clear();
    }
    void AddSqlLine(std::string_view line) override {
        Close();
        if (lineCount_++ > 0)
            sql_ += '\n';
        sql_ += line;
    }
    void SetParamInteger(std::string_view name, std::int32_t value) override {
        const PositionalStatement statement = ToPositionalParameters(sql_);
        const std::string upper = UpperName(name);
        if (std::find(statement.parameterNames.begin(), statement.parameterNames.end(), upper) ==
            statement.parameterNames.end())
            throw DatabaseError("Parameter " + std::string(name) + " not found");
        parameters_[upper] = value;
    }
    void Open() override;

    [[nodiscard]] std::int32_t FieldAsInteger(std::string_view name) const override {
        const auto [column, value] = Field(name);
        if (!value || value->null)
            return 0;
        switch (column->kind) {
        case Kind::Integer:
            return ClampToInt32(value->integer);
        case Kind::Float:
            return RoundToInt32(value->floating);
        case Kind::Text:
            return StrToIntDef(value->bytes, 0);
        case Kind::Null:
            return 0;
        }
        return 0;
    }
    [[nodiscard]] std::string FieldAsString(std::string_view name) const override {
        const auto [column, value] = Field(name);
        if (!value || value->null)
            return {};
        switch (column->kind) {
        case Kind::Integer:
            return std::to_string(value->integer);
        case Kind::Float:
            return DoubleToText(value->floating);
        case Kind::Text:
            return Win1252ToUtf8(value->bytes);
        case Kind::Null:
            return {};
        }
        return {};
    }
    [[nodiscard]] double FieldAsFloat(std::string_view name) const override {
        const auto [column, value] = Field(name);
        if (!value || value->null)
            return 0.0;
        switch (column->kind) {
        case Kind::Integer:
            return static_cast<double>(value->integer);
        case Kind::Float:
            return value->floating;
        case Kind::Text:
            return TextToDouble(value->bytes);
        case Kind::Null:
            return 0.0;
        }
        return 0.0;
    }

    // The connection goes away first (it should not, but then the query
    // must not reach back into it).
    void Orphan() {
        Close();
        connection_ = nullptr;
    }

  private:
    // The column and its value in the current row (null when there is no row).
    std::pair<const Column*, const Value*> Field(std::string_view name) const {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (EqualsIgnoringAsciiCase(columns_[i].name, name))
                return {&columns_[i], row_ ? &(*row_)[i] : nullptr};
        }
        throw DatabaseError("Field " + std::string(name) + " not found");
    }

    void Run(IMaster* master, Firebird::IAttachment* attachment, int dialect);

    FirebirdBranchConnection* connection_;
    std::string sql_;
    int lineCount_ = 0;
    std::map<std::string, std::int32_t> parameters_;
    std::vector<Column> columns_;
    std::optional<std::vector<Value>> row_;
};

class FirebirdBranchConnection final : public BranchConnection {
  public:
    explicit FirebirdBranchConnection(FirebirdClient& client) : client_(client) {}
    ~FirebirdBranchConnection() override {
        Disconnect();
        for (FirebirdStockQuery* query : queries_)
            query->Orphan();
    }

    void Disconnect() override {
        for (FirebirdStockQuery* query : queries_)
            query->Close();
        attachment_.Detach();
    }

    [[nodiscard]] bool Connected() const override { return attachment_.get() != nullptr; }

    void Connect() override {
        if (Connected())
            return;
        const std::string target = ConnectionString(settings);
        const AttachmentParameters parameters = AttachmentParametersFor(settings);
        // The client takes these as C strings: a NUL would cut them short and
        // send something other than what was configured.
        const std::pair<const char*, const std::string*> texts[] = {
            {"HostName", &settings.HostName},
            {"Database", &settings.Database},
            {"User", &parameters.user},
            {"Password", &parameters.password},
            {"ClientCodepage", &parameters.characterSet}};
        for (const auto& [property, text] : texts) {
            if (text->find('\0') != std::string::npos)
                throw DatabaseError(std::string("The connection setting ") + property +
                                    " holds a NUL character and cannot be sent to the server.");
        }

        IMaster* const master = client_.Master();
        try {
            Status owner(master);
            ThrowStatusWrapper* const status = owner.Wrapper();
            Builder dpb(master->getUtilInterface()->getXpbBuilder(
                status, Firebird::IXpbBuilder::DPB, nullptr, 0));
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
            static const std::string processName =
                AttachmentProcessName(platform::ExecutablePath());
            if (!processName.empty())
                dpb->insertString(status, isc_dpb_process_name, processName.c_str());

            Ref<Firebird::IProvider> provider(master->getDispatcher());
            attachment_.Reset(master, provider->attachDatabase(status, target.c_str(),
                                                               dpb->getBufferLength(status),
                                                               dpb->getBuffer(status)));
            dialect_ = parameters.sqlDialect;
        } catch (const FbException& error) {
            throw DatabaseError(client_.ErrorText(error.getStatus()->getErrors()));
        }
    }

    [[nodiscard]] std::unique_ptr<StockQuery> CreateQuery() override {
        return std::make_unique<FirebirdStockQuery>(*this);
    }

    void Register(FirebirdStockQuery* query) { queries_.push_back(query); }
    void Unregister(FirebirdStockQuery* query) { std::erase(queries_, query); }
    FirebirdClient& Client() { return client_; }
    Firebird::IAttachment* CurrentAttachment() { return attachment_.get(); }
    // The SQL dialect the current attachment was made with.
    int Dialect() const { return dialect_; }

  private:
    FirebirdClient& client_;
    Attachment attachment_;
    int dialect_ = 0;
    std::vector<FirebirdStockQuery*> queries_;
};

FirebirdStockQuery::FirebirdStockQuery(FirebirdBranchConnection& connection)
    : connection_(&connection) {
    connection.Register(this);
}

FirebirdStockQuery::~FirebirdStockQuery() {
    if (connection_)
        connection_->Unregister(this);
}

void FirebirdStockQuery::Open() {
    Close();
    if (!connection_ || !connection_->Connected())
        throw DatabaseError("The query needs an open database connection");
    FirebirdClient& client = connection_->Client();
    try {
        Run(client.Master(), connection_->CurrentAttachment(), connection_->Dialect());
    } catch (const FbException& error) {
        throw DatabaseError(client.ErrorText(error.getStatus()->getErrors()));
    }
}

void FirebirdStockQuery::Run(IMaster* master, Firebird::IAttachment* attachment, int dialect) {
    const PositionalStatement statement = ToPositionalParameters(sql_);
    Status owner(master);
    ThrowStatusWrapper* const status = owner.Wrapper();

    Transaction transaction(master, StartReadOnlyTransaction(master, attachment, status));
    Ref<Firebird::IStatement> prepared(
        attachment->prepare(status, transaction.get(), static_cast<unsigned>(statement.sql.size()),
                            statement.sql.c_str(), static_cast<unsigned>(dialect),
                            Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    Message input = BindParameters(prepared.get(), status, statement, parameters_);
    Output output = DescribeOutput(prepared.get(), status);

    Ref<Firebird::IResultSet> cursor(prepared->openCursor(
        status, transaction.get(), input.metadata.get(),
        input.metadata.get() ? input.buffer.data() : nullptr, output.message.metadata.get(), 0));
    std::optional<std::vector<Value>> values;
    if (cursor->fetchNext(status, output.message.buffer.data()) == IStatus::RESULT_OK)
        values = ReadRow(output.columns, output.message.buffer);
    cursor.End([&](Firebird::IResultSet* open) { open->close(status); });
    prepared.End([&](Firebird::IStatement* done) { done->free(status); });
    transaction.Commit(status);

    columns_ = std::move(output.columns);
    row_ = std::move(values);
}

} // namespace

PositionalStatement ToPositionalParameters(std::string_view sql) {
    PositionalStatement result;
    std::string& out = result.sql;
    out.reserve(sql.size());
    const std::size_t size = sql.size();
    std::size_t i = 0;
    // Copies up to and including the first `end` from position `from`, or to
    // the end of the text when there is none.
    const auto copyThrough = [&](std::size_t from, std::string_view end) {
        const std::size_t found = sql.find(end, from);
        const std::size_t stop = found == std::string_view::npos ? size : found + end.size();
        out.append(sql.substr(i, stop - i));
        i = stop;
    };
    while (i < size) {
        const char c = sql[i];
        const char next = i + 1 < size ? sql[i + 1] : '\0';
        if (c == '\'') {
            copyThrough(i + 1, "'"); // a doubled quote is two literals in a row
        } else if (c == '"') {
            copyThrough(i + 1, "\"");
        } else if (c == '-' && next == '-') {
            copyThrough(i + 2, "\n");
        } else if (c == '/' && next == '*') {
            copyThrough(i + 2, "*/");
        } else if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < size &&
                   (i == 0 || !IsNameChar(sql[i - 1]))) {
            // q'<x>...<x>' with the brackets paired
            char close = sql[i + 2];
            switch (close) {
            case '(':
                close = ')';
                break;
            case '[':
                close = ']';
                break;
            case '{':
                close = '}';
                break;
            case '<':
                close = '>';
                break;
            default:
                break;
            }
            copyThrough(i + 3, std::string{close, '\''});
        } else if (c == ':' && IsNameChar(next)) {
            std::size_t end = i + 1;
            while (end < size && IsNameChar(sql[end]))
                ++end;
            result.parameterNames.push_back(UpperName(sql.substr(i + 1, end - i - 1)));
            out += '?';
            i = end;
        } else {
            if (c == '?')
                result.parameterNames.emplace_back();
            out += c;
            ++i;
        }
    }
    return result;
}

std::unique_ptr<BranchConnection> CreateFirebirdConnection(FirebirdClient& client) {
    return std::make_unique<FirebirdBranchConnection>(client);
}

} // namespace vorn

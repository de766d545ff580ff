#include "database/FirebirdClient.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/text/Errors.h"
#include "core/text/TextCodec.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

// Typed as the client's own headers declare them; the declarations are never
// linked against, only used for the types of the loaded symbols.
using GetMasterFunction = decltype(&Firebird::fb_get_master_interface);
using InterpretFunction = decltype(&fb_interpret);
using SqlCodeFunction = decltype(&isc_sqlcode);
using SqlInterpreteFunction = decltype(&isc_sql_interprete);

template <class Function> Function SymbolAs(void* handle, const char* name) {
    return reinterpret_cast<Function>(platform::LibrarySymbol(handle, name));
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

} // namespace

std::vector<std::string> FirebirdClient::DefaultLibraryNames() {
#ifdef _WIN32
    return {"fbclient25.dll", "fbclient.dll"};
#else
    return {"libfbclient.so.2", "libfbclient.so"};
#endif
}

FirebirdClient::FirebirdClient(std::vector<std::string> libraryNames)
    : names_(std::move(libraryNames)) {}

Firebird::IMaster* FirebirdClient::Master() {
    const MutexLock lock(mutex_);
    if (master_)
        return master_;

    // Whether the last name tried was there as a file: decides the message.
    bool lastFound = false;
    for (const std::string& name : names_) {
        const platform::LoadedLibrary library = platform::LoadDynamicLibrary(name);
        if (!library.handle) {
            lastFound = !library.notFound;
            continue;
        }
        // A library without the master interface (a Firebird 2.5 client, say)
        // is there but of no use to us: the next name may be better.
        lastFound = true;
        const auto getMaster =
            SymbolAs<GetMasterFunction>(library.handle, "fb_get_master_interface");
        void* const interpret = platform::LibrarySymbol(library.handle, "fb_interpret");
        void* const sqlCode = platform::LibrarySymbol(library.handle, "isc_sqlcode");
        void* const sqlInterprete = platform::LibrarySymbol(library.handle, "isc_sql_interprete");
        Firebird::IMaster* const master =
            getMaster && interpret && sqlCode && sqlInterprete ? getMaster() : nullptr;
        if (!master) {
            // Nothing of it is kept: the library goes again, and the next
            // name's library is the only one of the two in the process.
            platform::UnloadDynamicLibrary(library.handle);
            continue;
        }
        interpret_ = interpret;
        sqlCode_ = sqlCode;
        sqlInterprete_ = sqlInterprete;
        master_ = master;
        return master_;
    }

    const std::string names = Joined(names_);
    if (lastFound)
        throw DatabaseError("Client-Library " + names +
                            " found but could not be loaded. Check compile-target and library "
                            "compatibility!");
    throw DatabaseError("None of the dynamic libraries can be found or is not loadable: " + names +
                        " !\nInstall the Firebird client library so that the system can load it.");
}

namespace {
// Firebird's own ConnectionTimeout when none is configured.
constexpr std::chrono::seconds kFirebirdDefault{180};
} // namespace

std::chrono::milliseconds FirebirdClient::ConnectionTimeout() {
    Firebird::IMaster* master = nullptr;
    try {
        master = Master();
    } catch (const DatabaseError&) {
        return kFirebirdDefault; // every visit reports the missing library at once
    }
    Firebird::IFirebirdConf* const configuration = master->getConfigManager()->getFirebirdConf();
    if (configuration == nullptr)
        return kFirebirdDefault;
    const ISC_INT64 seconds = configuration->asInteger(configuration->getKey("ConnectionTimeout"));
    configuration->release();
    // A day at most: beyond that, no one is waiting for the answer.
    if (seconds <= 0 || seconds > 86400)
        return kFirebirdDefault;
    return std::chrono::seconds(seconds);
}

VisitBounds FirebirdClient::Bounds() {
    const std::chrono::milliseconds reach = ConnectionTimeout();
    return {reach, std::max<std::chrono::milliseconds>(reach, kFirebirdDefault)};
}

std::string FirebirdClient::ErrorText(const std::intptr_t* status) const {
    InterpretFunction interpret;
    SqlCodeFunction sqlCode;
    SqlInterpreteFunction sqlInterprete;
    {
        const MutexLock lock(mutex_);
        if (!master_)
            return "SQL Error: the Firebird client library is not loaded";
        interpret = reinterpret_cast<InterpretFunction>(interpret_);
        sqlCode = reinterpret_cast<SqlCodeFunction>(sqlCode_);
        sqlInterprete = reinterpret_cast<SqlInterpreteFunction>(sqlInterprete_);
    }

    // The legacy rendering functions read the message file through state of
    // the client's own; visits failing at once on several threads take turns.
    static std::mutex renderMutex;
    const std::lock_guard render(renderMutex);
    // Each text is UTF-8 on its own: the server writes its texts (an
    // exception's message, a value it quotes) in the connection's character
    // set, Windows-1252, and the library its own in ASCII or the system's.
    std::string texts;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    while (interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!texts.empty())
            texts += ' ';
        texts += Utf8OrWin1252ToUtf8(buffer);
    }

    const ISC_LONG code = sqlCode(status);
    char explanation[512] = {};
    sqlInterprete(static_cast<short>(code), explanation, static_cast<short>(sizeof explanation));
    // Most status texts are phrases, but some are sentences with their own
    // full stop ("... from the connection."): one is enough.
    const char* const afterTexts = !texts.empty() && texts.back() == '.' ? " " : ". ";
    return "SQL Error: " + texts + afterTexts + "Error Code: " + std::to_string(code) + ". " +
           Utf8OrWin1252ToUtf8(explanation);
}

DatabaseError FirebirdClient::StatusError(const std::intptr_t* status) const {
    // Each argument takes one slot after its type, but a counted string two.
    std::vector<std::intptr_t> codes;
    for (const ISC_STATUS* cursor = status; *cursor != isc_arg_end;) {
        const ISC_STATUS type = *cursor++;
        if (type == isc_arg_gds)
            codes.push_back(*cursor);
        cursor += type == isc_arg_cstring ? 2 : 1;
    }
    return DatabaseError(ErrorText(status), std::move(codes));
}

FirebirdClient& DefaultFirebirdClient() {
    static FirebirdClient client;
    return client;
}

} // namespace vorn

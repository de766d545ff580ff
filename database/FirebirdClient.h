// The Firebird client library, loaded on demand. Nothing is loaded at program
// start: the first Master() call tries the library names in order and keeps
// the first that loads (and offers the entry points we need) for the rest of
// the process; one that loads but is of no use is unloaded again, and a
// failed load is tried again at the next call. Everything of
// the C++ interface is reached through the master interface; the three C
// functions kept beside it only render error texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sweep/BoundedVisits.h"
#include "core/text/Errors.h"
#include "platform/ThreadSafety.h"

namespace Firebird {
class IMaster;
}

namespace vorn {

class FirebirdClient {
  public:
    // "fbclient25.dll", "fbclient.dll" on Windows; "libfbclient.so.2",
    // "libfbclient.so" elsewhere.
    [[nodiscard]] static std::vector<std::string> DefaultLibraryNames();

    explicit FirebirdClient(std::vector<std::string> libraryNames = DefaultLibraryNames());
    FirebirdClient(const FirebirdClient&) = delete;
    FirebirdClient& operator=(const FirebirdClient&) = delete;
    // A loaded library stays loaded: its threads and the interfaces handed
    // out may outlive this object at process exit.
    ~FirebirdClient() = default;

    // The master interface, loading the library on the first call. Throws
    // DatabaseError when no name loads:
    //   "None of the dynamic libraries can be found or is not loadable: <names> !"
    //   and a second line on what to do,
    // or, when the last name tried exists but cannot be loaded:
    //   "Client-Library <names> found but could not be loaded. Check
    //   compile-target and library compatibility!"
    // <names> are the names tried, joined by ", ".
    [[nodiscard]] Firebird::IMaster* Master();

    // The library's ConnectionTimeout (its firebird.conf), loading the
    // library if need be; Firebird's own default, 180 s, when the library
    // cannot be loaded or the setting is not a positive number.
    [[nodiscard]] std::chrono::milliseconds ConnectionTimeout();

    // How long a visit through this client may take: reaching the server,
    // ConnectionTimeout() (the client's time for connecting); the whole
    // visit, once attached, the larger of that and Firebird's default of
    // 180 s, so that a slow answer to a query is not taken for no answer.
    [[nodiscard]] VisitBounds Bounds();

    // The text of a failure reported in a status vector: "SQL Error: ", the
    // status texts joined by " ", ". Error Code: " (no second full stop after
    // a text that ends with one), the SQL error code, ". " and the library's
    // explanation of that code. Needs a loaded library.
    [[nodiscard]] std::string ErrorText(const std::intptr_t* status) const;

    // The error for a failure reported in a status vector: ErrorText() with
    // the vector's gds codes. Needs a loaded library.
    [[nodiscard]] DatabaseError StatusError(const std::intptr_t* status) const;

  private:
    std::vector<std::string> names_;
    // Visits on many threads load the library and render texts at once.
    mutable Mutex mutex_;
    Firebird::IMaster* master_ VORN_GUARDED_BY(mutex_) = nullptr;
    void* interpret_ VORN_GUARDED_BY(mutex_) = nullptr;     // fb_interpret
    void* sqlCode_ VORN_GUARDED_BY(mutex_) = nullptr;       // isc_sqlcode
    void* sqlInterprete_ VORN_GUARDED_BY(mutex_) = nullptr; // isc_sql_interprete
};

// The client the program uses: one per process, made on first use.
[[nodiscard]] FirebirdClient& DefaultFirebirdClient();

} // namespace vorn

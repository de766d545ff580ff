// One attachment to a branch database, and reading the first row of a
// statement over it inside a read-only transaction of its own. The visit
// (FirebirdVisit.h) is built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/BranchConnection.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdValue.h"

namespace Firebird {
class IAttachment;
class IMaster;
class ITransaction;
} // namespace Firebird

namespace vorn {

// What the server tells of itself and of one attachment.
struct AttachmentInfo {
    std::string serverVersion;   // "LI-V3.0.11.33637 Firebird 3.0"; empty when not told
    bool wireEncrypted = false;  // the attachment's traffic is encrypted on the wire
    std::string wireCryptPlugin; // by which plugin, where the server says (Firebird 4 on)
};

class FirebirdAttachment {
  public:
    // Attaches to ConnectionString(settings) with the user, password,
    // character set and dialect of AttachmentParametersFor(settings), loading
    // the client library first if need be. Every failure is a DatabaseError;
    // texts from the server or the library read "SQL Error: ... . Error
    // Code: <n>. ...". No message ever holds the password.
    FirebirdAttachment(FirebirdClient& client, const BranchConnectionSettings& settings);
    // Rolls back a transaction still pending and detaches, unless CommitAndDetach() has
    // run. A connection the server has already lost cannot be detached
    // cleanly, but it is gone all the same: only the reference is dropped.
    ~FirebirdAttachment();
    FirebirdAttachment(const FirebirdAttachment&) = delete;
    FirebirdAttachment& operator=(const FirebirdAttachment&) = delete;

    // Prepares `sql` in the attachment's dialect, binds its "?" parameters to
    // `parameters` in order (as 64-bit integers) and reads its first row, in
    // a read-only transaction of its own that is left open for CommitAndDetach() to
    // commit: what was read can be used while the server is still being
    // told. Nothing when there is no row. Throws DatabaseError.
    [[nodiscard]] std::optional<std::vector<FirebirdValue>>
    ReadFirstRow(std::string_view sql, const std::vector<std::int64_t>& parameters);
    // The server's version and the wire's encryption (getInfo). Throws
    // DatabaseError.
    [[nodiscard]] AttachmentInfo Info();
    // Commits the transaction ReadFirstRow() left, if any, and detaches.
    // Throws DatabaseError when either fails; the destructor then ends what
    // is left as it always does.
    void CommitAndDetach();

  private:
    FirebirdClient& client_;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* pending_ = nullptr; // left by ReadFirstRow()
    int dialect_ = 0;
};

} // namespace vorn

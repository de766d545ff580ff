#include "database/FirebirdCheck.h"

#include <ibase.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/text/Errors.h"
#include "database/FirebirdAttachment.h"
#include "database/StockQuery.h"
#include "platform/Platform.h"

namespace vorn {
namespace {

// Reads ACADPROD's three columns and no row: the server checks the table,
// the columns and this user's right to read them when the cursor opens.
constexpr std::string_view kReadableStatement =
    "SELECT FIRST 0 CODIGO, NOME, SALDO_ATU FROM ACADPROD";

bool HoldsAny(const std::vector<std::intptr_t>& codes, std::initializer_list<ISC_STATUS> wanted) {
    return std::any_of(codes.begin(), codes.end(), [&](std::intptr_t code) {
        return std::find(wanted.begin(), wanted.end(), code) != wanted.end();
    });
}

// What stopped an attachment, by the codes of the client's status vector,
// whatever language its texts are in.
CheckOutcome AttachFailure(const std::vector<std::intptr_t>& codes) {
    if (HoldsAny(codes, {isc_network_error, isc_net_connect_err, isc_net_connect_listen_err,
                         isc_net_lookup_err, isc_net_read_err, isc_net_write_err,
                         isc_net_init_error, isc_connect_reject, isc_net_server_shutdown}))
        return CheckOutcome::ServerNotReached;
    if (HoldsAny(codes, {isc_login, isc_login_same_as_role_name}))
        return CheckOutcome::LoginRefused;
    if (HoldsAny(codes, {isc_io_error, isc_io_open_err, isc_io_access_err, isc_bad_db_format,
                         isc_unavailable, isc_conf_access_denied, isc_wrong_ods, isc_shutdown,
                         isc_db_corrupt}))
        return CheckOutcome::DatabaseNotFound;
    return CheckOutcome::OtherFailure;
}

// What stopped reading ACADPROD.
CheckOutcome ReadFailure(const std::vector<std::intptr_t>& codes) {
    if (HoldsAny(codes, {isc_dsql_relation_err, isc_dsql_field_err, isc_no_priv}))
        return CheckOutcome::TableNotReadable;
    return CheckOutcome::OtherFailure;
}

BranchCheck Failed(CheckOutcome outcome, std::string message) {
    BranchCheck check;
    check.outcome = outcome;
    check.message = std::move(message);
    return check;
}

} // namespace

FirebirdChecker::FirebirdChecker(NumberSeparators separators, FirebirdClient& client)
    : separators_(std::move(separators)), client_(client) {}

void FirebirdChecker::Check(const BranchConnectionSettings& settings,
                            std::optional<std::int32_t> codigoProduto,
                            VisitReport<BranchCheck>& report) {
    // As the program's visit: the client converts paths through this
    // thread's locale.
    platform::KeepCharactersBeyondAsciiOnThisThread();
    try {
        (void)client_.Master();
    } catch (const DatabaseError& error) {
        report.Deliver(Failed(CheckOutcome::ClientLibrary, error.what()));
        return;
    }
    std::optional<FirebirdAttachment> attachment;
    try {
        attachment.emplace(client_, settings);
    } catch (const DatabaseError& error) {
        report.Deliver(Failed(AttachFailure(error.GdsCodes()), error.what()));
        return;
    } catch (...) {
        report.Deliver(Failed(CheckOutcome::OtherFailure, MessageOf(std::current_exception())));
        return;
    }
    report.Attached();

    BranchCheck check;
    try {
        const AttachmentInfo info = attachment->Info();
        check.serverVersion = info.serverVersion;
        check.wireEncrypted = info.wireEncrypted;
        check.wireCryptPlugin = info.wireCryptPlugin;
        if (codigoProduto)
            check.row = ReadStockRow(*attachment, *codigoProduto, separators_);
        else
            (void)attachment->ReadFirstRow(kReadableStatement, {});
        check.outcome = CheckOutcome::Ok;
    } catch (const DatabaseError& error) {
        report.Deliver(Failed(ReadFailure(error.GdsCodes()), error.what()));
        return; // the attachment rolls back and detaches as it goes
    } catch (...) {
        report.Deliver(Failed(CheckOutcome::OtherFailure, MessageOf(std::current_exception())));
        return;
    }
    report.Deliver(std::move(check));
    try {
        attachment->CommitAndDetach();
    } catch (...) {
        // What was read stands; the attachment ends what is left.
    }
}

VisitBounds FirebirdChecker::Bounds() {
    return client_.Bounds();
}

} // namespace vorn

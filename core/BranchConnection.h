// The branch connection: the one database connection object the sweep creates
// and reuses for every branch, and the stock query that runs over it. The
// abstract classes let the sweep run over fakes in tests; the Firebird layer
// (FirebirdConnection.h) is the real implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The settings one branch puts into the connection (property names as the
// configuration code knows them). Values as the object is created with.
struct BranchConnectionSettings {
    std::string Protocol;
    std::string HostName;
    std::int32_t Port = 0;
    std::string Database;
    std::string User;
    std::string Password;
    std::string ClientCodepage;
    bool LoginPrompt = false;
};

// The statement run for every branch, one line each.
inline constexpr std::string_view kStockQueryLines[] = {"SELECT", "CODIGO,NOME,SALDO_ATU",
                                                        "FROM ACADPROD", "WHERE CODIGO=:CODIGO"};

class StockQuery {
  public:
    virtual ~StockQuery() = default;

    virtual void Close() = 0; // harmless when closed
    virtual void ClearSql() = 0;
    virtual void AddSqlLine(std::string_view line) = 0;
    // Binds a named parameter (":NAME" in the statement) as an integer.
    virtual void SetParamInteger(std::string_view name, std::int32_t value) = 0;
    // Runs the statement; throws DatabaseError when the server rejects it.
    virtual void Open() = 0;
    // Columns of the first result row, by name. No row or a null value gives
    // 0, "" or 0.0. Throws DatabaseError for an unknown column name.
    [[nodiscard]] virtual std::int32_t FieldAsInteger(std::string_view name) const = 0;
    [[nodiscard]] virtual std::string FieldAsString(std::string_view name) const = 0;
    [[nodiscard]] virtual double FieldAsFloat(std::string_view name) const = 0;
};

class BranchConnection {
  public:
    virtual ~BranchConnection() = default;

    BranchConnectionSettings settings;

    // Ends an open connection and closes its query; harmless when there is none.
    virtual void Disconnect() = 0;
    [[nodiscard]] virtual bool Connected() const = 0;
    // Connects with the current settings; throws DatabaseError on failure.
    virtual void Connect() = 0;
    // A read-only query attached to this connection. The connection must
    // outlive it.
    [[nodiscard]] virtual std::unique_ptr<StockQuery> CreateQuery() = 0;
};

// The text handed to the client as the database to attach: the database alone
// when the host is empty; host "/" port ":" database when the port is not 0
// (3050 written out too); host ":" database when the port is 0. A host that
// is an IPv6 address (RFC 4291 text form, "%zone" allowed) is written in
// brackets, "[::1]"; any other host as it stands.
[[nodiscard]] std::string ConnectionString(const BranchConnectionSettings& settings);

// The program's name as the attachment carries it to the server: the
// executable's path, read as Windows-1252 when it is not valid UTF-8; when
// that is longer than the 255 bytes a name may have, its file name alone, cut
// to 255 bytes at a character's end.
[[nodiscard]] std::string AttachmentProcessName(std::string_view executablePath);

// What is sent as attachment parameters. User and password lose bytes 0..32
// at both ends; the character set and the SQL dialect are fixed.
struct AttachmentParameters {
    std::string user;
    std::string password;
    std::string characterSet; // the ClientCodepage setting ("WIN1252")
    int sqlDialect = 3;
};
[[nodiscard]] AttachmentParameters
AttachmentParametersFor(const BranchConnectionSettings& settings);

} // namespace vorn

// A child process for the Firebird layer's tests that depend on what a
// process starts with: where the program lies, the locale it runs under, the
// client's configuration (FIREBIRD), and whether the client library is there
// before the first visit. Takes the locale from its environment as the
// program does (the toolkit calls setlocale at start-up), asks the visitor
// for its bounds and visits one database of the private server as a branch on
// localhost on a worker thread, as the program does, printing:
//
//   codeset <the locale's character set>
//   client_at_start <1 when a Firebird client library was mapped at start>
//   reach_ms <FirebirdVisitor::Bounds().reach>
//   whole_ms <FirebirdVisitor::Bounds().whole>
//   kind <Row | ConnectionFailed | Failed>
//   codigo <CODPRODUTO> / nome <NOMEPRODUTO> / saldo <ESTOQUE, %.17g>, or
//   message <the failure's text>
//   pid <this process's id>
//
// and ends with exit code 0 for a row, 1 otherwise. Fixture database
// own_attachment gives the program and process id the server recorded.
//
//   visit_probe <fixture database name | database path starting with "/">
//               [<host> <port>]   the server named so instead of the fixture's
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "core/sweep/BranchVisitor.h"
#include "database/FirebirdVisit.h"
#include "support/Fixture.h"

namespace {

// Whether a Firebird client library is mapped into this process.
bool ClientMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libfbclient") != std::string::npos)
            return true;
    }
    return false;
}

const char* KindName(vorn::BranchResult::Kind kind) {
    switch (kind) {
    case vorn::BranchResult::Kind::Row:
        return "Row";
    case vorn::BranchResult::Kind::ConnectionFailed:
        return "ConnectionFailed";
    case vorn::BranchResult::Kind::Failed:
        return "Failed";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: visit_probe <fixture database name | path> [<host> <port>]\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    std::printf("codeset %s\nclient_at_start %d\n", nl_langinfo(CODESET), ClientMapped() ? 1 : 0);
    std::fflush(stdout);

    const std::string database = argv[1];
    vorn::BranchConnectionSettings settings;
    if (database.starts_with("/")) {
        settings = vorn::test::Fixture().SettingsFor("b1");
        settings.database = database;
    } else {
        settings = vorn::test::Fixture().SettingsFor(database);
    }
    if (argc == 4) {
        settings.hostName = argv[2];
        settings.port = std::atoi(argv[3]);
    }
    vorn::FirebirdVisitor visitor(vorn::NumberSeparators{});
    const vorn::VisitBounds bounds = visitor.Bounds();
    std::printf("reach_ms %lld\nwhole_ms %lld\n", static_cast<long long>(bounds.reach.count()),
                static_cast<long long>(bounds.whole.count()));
    // The first delivery is what the visit found.
    struct Report final : vorn::VisitReport<vorn::BranchResult> {
        void Attached() override {}
        void Deliver(vorn::BranchResult result) override {
            if (!found)
                found = std::move(result);
        }
        std::optional<vorn::BranchResult> found;
    } report;
    std::thread worker([&] { visitor.Visit(settings, vorn::test::kProductCode, report); });
    worker.join();
    std::optional<vorn::BranchResult>& found = report.found;
    if (!found) {
        std::printf("kind none\n");
        return 1;
    }
    std::printf("kind %s\n", KindName(found->kind));
    if (found->kind == vorn::BranchResult::Kind::Row)
        std::printf("codigo %d\nnome %s\nsaldo %.17g\n", found->row.CODPRODUTO,
                    found->row.NOMEPRODUTO.c_str(), found->row.ESTOQUE);
    else
        std::printf("message %s\n", found->message.c_str());
    std::printf("pid %d\n", static_cast<int>(getpid()));
    return found->kind == vorn::BranchResult::Kind::Row ? 0 : 1;
}

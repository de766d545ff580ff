// A child process for the Firebird layer's tests that depend on where the
// program lies and on the locale it runs under: the client library adds what
// it knows of the process to every attachment. Takes the locale from its
// environment as the program does (the toolkit calls setlocale at start-up),
// attaches to one database of the private server as a branch on localhost and
// prints the character set the locale gave and what the server recorded of
// the attachment:
//
//   codeset <the locale's character set>
//   pid <this process's id>
//   remote_pid <MON$REMOTE_PID>
//   remote_process <MON$REMOTE_PROCESS>
//
// or, after the codeset, "error <message>" and exit code 1 when the
// attachment fails.
//
//   attach_probe <fixture database name | database path starting with "/">
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "core/text/Errors.h"
#include "database/FirebirdAttachment.h"
#include "support/Fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: attach_probe <fixture database name>\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    std::printf("codeset %s\n", nl_langinfo(CODESET));
    std::fflush(stdout);
    try {
        const std::string database = argv[1];
        vorn::BranchConnectionSettings settings;
        if (database.starts_with("/")) {
            settings = vorn::test::Fixture().SettingsFor("b1");
            settings.Database = database;
        } else {
            settings = vorn::test::Fixture().SettingsFor(database);
        }
        vorn::FirebirdAttachment attachment(vorn::DefaultFirebirdClient(), settings);
        const auto row = attachment.FirstRow("SELECT MON$REMOTE_PID, MON$REMOTE_PROCESS\n"
                                             "FROM MON$ATTACHMENTS\n"
                                             "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION",
                                             {});
        if (!row)
            throw vorn::DatabaseError("no attachment of its own in MON$ATTACHMENTS");
        std::printf("pid %d\nremote_pid %d\nremote_process %s\n", static_cast<int>(getpid()),
                    vorn::AsInteger(row->at(0)), vorn::AsString(row->at(1)).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::printf("error %s\n", error.what());
        return 1;
    }
}

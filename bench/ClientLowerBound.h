// The least ten branch visits can cost: attach, start the transaction,
// prepare, execute, fetch, commit, detach, straight through the client
// library's C++ interface with the program's attachment and transaction
// parameters, nothing else. The lower bound of the sweep benchmarks and of the
// launch-to-tenth-row benchmark. Anything that goes wrong aborts the run.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/sweep/SweepPlan.h"
#include "support/Fixture.h"

namespace vorn::bench {

// Never returns, so the catch blocks that call it need no fallback value. The abort unwinds
// nothing: attachments and transactions open at that moment get no detach or commit from this
// code.
[[noreturn]] inline void LowerBoundFailed(const std::string& message) {
    std::fprintf(stderr, "lower bound: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// The positional form of the program's statement, as the client receives it.
inline constexpr const char* kLowerBoundSql =
    "SELECT\nCODIGO,NOME,SALDO_ATU\nFROM ACADPROD\nWHERE CODIGO=?";

inline std::string LowerBoundDatabaseName(int n) {
    return "b" + std::to_string(n);
}

// The constructor builds both parameter blocks and the list of targets, and later calls only read
// them. That keeps their cost out of each run and lets the threads of RunConcurrent share one
// object without a lock.
class LowerBound {
  public:
    // Through `host` and `port` when given, else the fixture's server.
    explicit LowerBound(const vorn::test::FirebirdFixture& fixture,
                        const std::string& host = "localhost", int port = 0) {
        master_ = Firebird::fb_get_master_interface();
        // The wrapper turns an error status into an FbException, which is why no call below checks
        // a result. Each method makes its own, so concurrent visits never write to the same
        // status.
        Firebird::ThrowStatusWrapper status(master_->getStatus());
        try {
            // What the program sends: user, password, WIN1252, dialect 3, and
            // the flag that says the path and names are UTF-8.
            Firebird::IXpbBuilder* dpb = master_->getUtilInterface()->getXpbBuilder(
                &status, Firebird::IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&status, isc_dpb_user_name, fixture.user.c_str());
            dpb->insertString(&status, isc_dpb_password, fixture.password.c_str());
            dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
            dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
            dpb->insertTag(&status, isc_dpb_utf8_filename);
            // Copied out because the buffer belongs to the builder and is gone once the builder is
            // disposed of.
            dpb_.assign(dpb->getBuffer(&status),
                        dpb->getBuffer(&status) + dpb->getBufferLength(&status));
            dpb->dispose();

            // The program's transaction: read-only, read committed.
            Firebird::IXpbBuilder* tpb = master_->getUtilInterface()->getXpbBuilder(
                &status, Firebird::IXpbBuilder::TPB, nullptr, 0);
            tpb->insertTag(&status, isc_tpb_read);
            tpb->insertTag(&status, isc_tpb_read_committed);
            // Reads the last committed version of a row even while another transaction has an
            // uncommitted one pending; with nowait, a lock conflict is an error at once, not a
            // delay in the measurement.
            tpb->insertTag(&status, isc_tpb_rec_version);
            tpb->insertTag(&status, isc_tpb_nowait);
            tpb_.assign(tpb->getBuffer(&status),
                        tpb->getBuffer(&status) + tpb->getBufferLength(&status));
            tpb->dispose();
        } catch (const Firebird::FbException& error) {
            LowerBoundFailed("cannot build the parameter blocks: " + Text(error));
        }
        // The wrapper's destructor does not free the status it wraps, so each method disposes of
        // it by hand.
        status.dispose();
        // Database n lands at index n - 1. With the default host, port 0 and a fixture on port
        // 3051, the first target is "localhost/3051:" followed by the path of b1.
        for (int n = 1; n <= vorn::kBranchCount; ++n)
            targets_.push_back(host + "/" + std::to_string(port ? port : fixture.port) + ":" +
                               fixture.DatabasePath(LowerBoundDatabaseName(n)));
    }

    // Visits the ten databases once; returns how many gave a row.
    int Run() {
        // A visit that finds no row only lowers the count, while an error ends the process; a
        // caller has to compare the result with the number of branches.
        int rows = 0;
        for (const std::string& target : targets_)
            rows += Visit(target) ? 1 : 0;
        return rows;
    }

    // The same ten visits at once, each from a thread with its own attachment.
    int RunConcurrent() {
        // Sized before any thread starts, so no element moves while they write. The elements are
        // int because vector<bool> packs its values into shared words, and neighbouring threads
        // would race on them.
        std::vector<int> rows(targets_.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < targets_.size(); ++i)
            threads.emplace_back([this, &rows, i] { rows[i] = Visit(targets_[i]) ? 1 : 0; });
        // The joins come before the sum: they make every thread's write visible and keep `rows`
        // alive until the last one is done.
        for (std::thread& thread : threads)
            thread.join();
        int total = 0;
        for (const int row : rows)
            total += row;
        return total;
    }

    // An attachment to database n, for keeping it open.
    Firebird::IAttachment* Attach(int n) {
        Firebird::ThrowStatusWrapper status(master_->getStatus());
        Firebird::IProvider* provider = master_->getDispatcher();
        Firebird::IAttachment* attachment = nullptr;
        try {
            // n counts from 1 and is not checked: 1 takes targets_[0], and 0 would index far
            // outside the list. The caller owns the result and hands it back through Detach.
            attachment =
                provider->attachDatabase(&status, targets_[static_cast<std::size_t>(n - 1)].c_str(),
                                         static_cast<unsigned>(dpb_.size()), dpb_.data());
        } catch (const Firebird::FbException& error) {
            LowerBoundFailed("cannot attach to " + LowerBoundDatabaseName(n) + ": " + Text(error));
        }
        provider->release();
        status.dispose();
        return attachment;
    }

    // A successful detach also releases the interface, so the pointer must not be used afterwards.
    void Detach(Firebird::IAttachment* attachment) {
        Firebird::ThrowStatusWrapper status(master_->getStatus());
        try {
            attachment->detach(&status);
        } catch (const Firebird::FbException& error) {
            LowerBoundFailed("cannot detach: " + Text(error));
        }
        status.dispose();
    }

  private:
    std::string Text(const Firebird::FbException& error) const {
        char buffer[1024];
        master_->getUtilInterface()->formatStatus(buffer, sizeof buffer, error.getStatus());
        return buffer;
    }

    bool Visit(const std::string& target) {
        Firebird::ThrowStatusWrapper status(master_->getStatus());
        Firebird::IProvider* provider = master_->getDispatcher();
        bool gotRow = false;
        try {
            Firebird::IAttachment* attachment = provider->attachDatabase(
                &status, target.c_str(), static_cast<unsigned>(dpb_.size()), dpb_.data());
            Firebird::ITransaction* transaction = attachment->startTransaction(
                &status, static_cast<unsigned>(tpb_.size()), tpb_.data());
            // Length 0 means the SQL text is null-terminated, and 3 is the dialect, the same as in
            // the attachment parameters. Prefetching brings the metadata back with the prepare,
            // sparing the two metadata calls below a round trip of their own.
            Firebird::IStatement* statement =
                attachment->prepare(&status, transaction, 0, kLowerBoundSql, 3,
                                    Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            Firebird::IMessageMetadata* input = statement->getInputMetadata(&status);
            Firebird::IMessageMetadata* output = statement->getOutputMetadata(&status);
            // The lowest bit of a type only says that it is nullable: 497 & ~1 gives 496,
            // SQL_LONG. The check matters because exactly four bytes are copied into the message
            // below.
            if ((input->getType(&status, 0) & ~1u) != SQL_LONG)
                LowerBoundFailed("CODIGO is not a 32-bit integer parameter");
            std::vector<unsigned char> in(input->getMessageLength(&status));
            std::vector<unsigned char> out(output->getMessageLength(&status));
            const std::int32_t code = vorn::test::kProductCode;
            const std::int16_t notNull = 0;
            // Value and null indicator go where the metadata places them; memcpy works whatever
            // the alignment of those offsets.
            std::memcpy(&in[input->getOffset(&status, 0)], &code, sizeof code);
            std::memcpy(&in[input->getNullOffset(&status, 0)], &notNull, sizeof notNull);
            Firebird::IResultSet* cursor =
                statement->openCursor(&status, transaction, input, in.data(), output, 0);
            // One fetch, and the row in `out` is never decoded, so no text or number conversion is
            // counted.
            gotRow = cursor->fetchNext(&status, out.data()) == Firebird::IStatus::RESULT_OK;
            // Innermost first: cursor, statement, transaction, attachment. On success these calls
            // release their own interfaces; only the two metadata objects need an explicit
            // release.
            cursor->close(&status);
            statement->free(&status);
            input->release();
            output->release();
            transaction->commit(&status);
            attachment->detach(&status);
        } catch (const Firebird::FbException& error) {
            LowerBoundFailed("lower bound visit to " + target + " failed: " + Text(error));
        }
        provider->release();
        status.dispose();
        return gotRow;
    }

    Firebird::IMaster* master_ = nullptr;
    std::vector<unsigned char> dpb_;
    std::vector<unsigned char> tpb_;
    std::vector<std::string> targets_;
};

} // namespace vorn::bench

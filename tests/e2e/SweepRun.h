// Runs the real stock window over the real sweep and Firebird layer, started
// as the program starts them (the sweep started with FILIAIS-01.ini's path
// and the product code before the window is made), until the sweep has
// ended, answering every message box with OK, and records what a user would
// have seen: the rows as the grid shows them, the boxes, the progress bar,
// and what the process printed meanwhile. The visitor is the Firebird one,
// wrapped only to log what it is asked and on which thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

#include "core/config/BranchConfig.h"
#include "core/config/BranchConnection.h"
#include "core/sweep/StockSweep.h"
#include "database/FirebirdClient.h"
#include "database/FirebirdVisit.h"
#include "platform/ThreadSafety.h"
#include "support/Fixture.h"
#include "support/Helpers.h"
#include "support/UiTest.h"
#include "ui/ErrorReport.h"
#include "ui/EstoqueTableModel.h"
#include "ui/TfrmEstoqueFiliais.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_SANITIZED 1
#endif
#endif
#if defined(VORN_TEST_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vorn::test {

// Time bounds are stretched under the sanitizers, which slow everything down.
#if defined(VORN_TEST_SANITIZED)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif

// Sends this process's stdout and stderr to a file while it lives; Finish()
// restores them, hands back what was written and echoes it, so that the test
// log still shows it. Sanitizer reports keep going to the real stderr, so a
// crash during the capture is not silenced.
class OutputCapture {
  public:
    OutputCapture() {
        std::fflush(nullptr);
        file_ = std::tmpfile();
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        if (!file_ || savedOut_ < 0 || savedErr_ < 0)
            throw std::runtime_error("cannot capture the output");
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
#if defined(VORN_TEST_SANITIZED)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(savedErr_)));
#endif
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    ~OutputCapture() {
        (void)Finish();
    }

    // The real stderr, for messages that must get out during the capture.
    [[nodiscard]] int OriginalStderr() const {
        return savedErr_;
    }

    std::string Finish() {
        if (!file_)
            return text_;
        std::fflush(nullptr);
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
#if defined(VORN_TEST_SANITIZED)
        __sanitizer_set_report_fd(
            reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
#endif
        close(savedOut_);
        close(savedErr_);
        std::rewind(file_);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text_.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        if (!text_.empty())
            std::fprintf(stderr, "--- output of the run ---\n%s\n--- end of output ---\n",
                         text_.c_str());
        return text_;
    }

  private:
    std::FILE* file_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
    std::string text_;
};

// Ends the process loudly when a run outlives its bound: a sweep blocked in
// a call cannot be interrupted from the event loop, and a hung test would
// otherwise only meet CTest's far later timeout.
class Watchdog {
  public:
    Watchdog(int seconds, std::string what, int fd)
        : thread_([this, seconds, what = std::move(what), fd] {
              const auto deadline =
                  std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
              MutexLock lock(mutex_);
              while (!done_) {
                  if (lock.WaitUntil(doneChanged_, deadline) == std::cv_status::timeout && !done_) {
                      const std::string message = "FAIL: " + what + " did not end within " +
                                                  std::to_string(seconds) + " s\n";
                      (void)!write(fd, message.data(), message.size());
                      std::_Exit(1);
                  }
              }
          }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const MutexLock lock(mutex_);
            done_ = true;
        }
        doneChanged_.notify_all();
        thread_.join();
    }

  private:
    Mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ VORN_GUARDED_BY(mutex_) = false;
    std::thread thread_; // last: starts once the rest exists
};

// The Firebird visitor, each visit logged first: which branches were
// visited (their connection strings, in the order the visits began), and on
// which threads.
class RecordingVisitor : public BranchVisitor {
  public:
    RecordingVisitor(FirebirdClient& client, std::thread::id windowThread)
        : firebird_(BrazilianSeparators(), client), windowThread_(windowThread) {}

    void Visit(const BranchConnectionSettings& settings, std::int32_t codigoProduto,
               VisitReport<BranchResult>& report) override {
        {
            const MutexLock lock(mutex_);
            attempts_.push_back(ConnectionString(settings));
            onWindowThread_ += std::this_thread::get_id() == windowThread_ ? 1 : 0;
        }
        firebird_.Visit(settings, codigoProduto, report);
    }
    VisitBounds Bounds() override { return firebird_.Bounds(); }

    [[nodiscard]] std::vector<std::string> Attempts() const {
        const MutexLock lock(mutex_);
        return attempts_;
    }
    [[nodiscard]] int OnWindowThread() const {
        const MutexLock lock(mutex_);
        return onWindowThread_;
    }

  private:
    FirebirdVisitor firebird_;
    const std::thread::id windowThread_;
    mutable Mutex mutex_; // visits begin on many workers at once
    std::vector<std::string> attempts_ VORN_GUARDED_BY(mutex_);
    int onWindowThread_ VORN_GUARDED_BY(mutex_) = 0;
};

struct SweepRun {
    std::vector<std::string> rowsAtEnd; // what the grid shows once the sweep has ended
    std::vector<BoxSeen> boxes;         // in the order they came up
    std::vector<std::string> attempts;  // connection strings, in the order visits began
    int attemptsOnWindowThread = 0;     // visits made on the window's own thread
    int progress = -1;
    bool windowVisible = false;
    std::string output; // stdout and stderr of this process during the run
};

struct SweepRunOptions {
    std::string description = "sweep"; // names the run when it outlives its bound
    std::string configFolder;          // where FILIAIS-01.ini is read
    int boundSeconds = 30;             // times kSlowdown
};

// One grid row as shown: the four cells joined by " | ".
inline std::string ShownRow(const QAbstractItemModel& model, int row) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c)
        cells << model.index(row, c).data().toString();
    return cells.join(QStringLiteral(" | ")).toStdString();
}

// Opens the window on `options`, answers every box with OK, waits until its
// sweep has ended (every branch shown, or the standard error report
// answered) and closes nothing: the window is destroyed at the end, as at
// program exit. Fails the process when a visit is still running then.
inline SweepRun RunSweepWindow(const SweepRunOptions& options) {
    SweepRun run;
    OutputCapture capture;
    const int bound = options.boundSeconds * kSlowdown;
    Watchdog watchdog(bound, options.description, capture.OriginalStderr());

    FirebirdClient client;
    auto visitor = std::make_shared<RecordingVisitor>(client, std::this_thread::get_id());
    // As the program does: the sweep started before the window is made.
    StockSweep sweep(visitor);
    std::string folder = options.configFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    sweep.Start(ConfigFilePath(folder, "01"), kProductCode);

    auto window = std::make_unique<TfrmEstoqueFiliais>(sweep, BrazilianSeparators());
    TfrmEstoqueFiliais& w = *window;
    auto& bufEstoque = WindowComponent<EstoqueTableModel>(w, "bufEstoque");
    auto& progress = WindowComponent<QProgressBar>(w, "progress");

    bool reportAnswered = false;
    EveryMessageBoxAnswerer answerer([&](QMessageBox* box, int) {
        reportAnswered = reportAnswered || box->objectName() == kStandardErrorReportName;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });

    w.show();
    // The sweep has ended once the bar is full (the last branch shown) or an
    // error has ended it with the standard error report. The boxes run
    // nested event loops; this predicate is looked at only between
    // top-level events, so no box is open when it holds.
    (void)QTest::qWaitFor(
        [&] {
            return (progress.value() == progress.maximum() && progress.maximum() > 0) ||
                   reportAnswered || !w.isVisible();
        },
        bound * 1000);
    QCoreApplication::processEvents();

    for (int r = 0; r < bufEstoque.rowCount(); ++r)
        run.rowsAtEnd.push_back(ShownRow(bufEstoque, r));
    run.boxes = answerer.seen;
    run.progress = progress.value();
    run.windowVisible = w.isVisible();

    // The window lets the visits go; the client goes with this function, so
    // none may still be running then.
    window.reset();
    sweep.Cancel();
    if (!sweep.WaitFinished(std::chrono::milliseconds(bound * 1000))) {
        const std::string message =
            "FAIL: " + options.description + ": branch visits still running after the sweep\n";
        (void)!write(capture.OriginalStderr(), message.data(), message.size());
        std::_Exit(1);
    }
    run.attempts = visitor->Attempts();
    run.attemptsOnWindowThread = visitor->OnWindowThread();
    run.output = capture.Finish();
    return run;
}

// Rows one a line, so that a mismatch reads as a diff of lines.
inline std::string Lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

// Whether `text` holds any of `secrets` (empty ones never match).
inline bool HoldsAny(std::string_view text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (!secret.empty() && text.find(secret) != std::string_view::npos)
            return true;
    }
    return false;
}

// A file of the given bytes.
inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

// --- The ten-branch file over the fixture databases -----------------------

// Branch names in the Windows-1252 repertoire. Two are longer than the 50
// bytes of LOJA with a multi-byte character across the cut.
inline const char* const kLojas[10] = {
    "Matriz – São Paulo",
    "Filial Nº 7 – Avenida Brigadeiro Faria Lima, São Paulo", // "ã" at bytes 49..50
    "Conveniência 24h – Rodovia Anhanguera km 104 € Jundiaí", // "€" at bytes 48..50
    "Depósito Ribeirão Preto",
    "Loja “Água Branca”",
    "Filial Jundiaí",
    "Quiosque € Shopping Iguatemi",
    "Filial Florianópolis",
    "Loja São José dos Campos",
    "Açougue & Mercearia Itú",
};

// What the grid shows for branch n of that file, reading fixture database bn
// (separators "." and ",").
inline const std::string kTenRows[10] = {
    "Matriz – São Paulo | 00123 | Café torrado e moído – 500 g | 1.234,567",
    // cut at the last whole character: 49 bytes
    "Filial Nº 7 – Avenida Brigadeiro Faria Lima, S | 00123 | Chocolate “Noir” 70% – 4,99 € | "
    "2,500",
    // 48 bytes; the product name cut before the euro sign at bytes 69..71: 69 bytes
    "Conveniência 24h – Rodovia Anhanguera km 104  | 00123 | "
    "Panela de pressão 4,5L antiaderente, válvula dupla, alça térmica  | 42,000",
    "Depósito Ribeirão Preto | 00000 |  | 0,000",       // no product 123
    "Loja “Água Branca” | 00123 |  | 0,000",            // NOME and SALDO_ATU null
    "Filial Jundiaí | 00123 | Primeira linha | 10,500", // the first of two rows
    "Quiosque € Shopping Iguatemi | 00123 | Fósforo longo – caixa | -3,750",
    "Filial Florianópolis | 00123 | Óleo d'oliva extra virgem | 1.234.567,891",
    "Loja São José dos Campos | 00123 | Maçã Fuji – bandeja | 0,001",
    "Açougue & Mercearia Itú | 00123 | Ração para cães 15 kg | 10,000",
};

inline std::vector<std::string> RowsOf(std::initializer_list<int> branches) {
    std::vector<std::string> rows;
    for (const int n : branches)
        rows.push_back(kTenRows[n - 1]);
    return rows;
}

// Branch n named kLojas[n - 1] on database bn of `server`.
inline std::vector<IniBranch> TenBranches(const FirebirdFixture& server = Fixture()) {
    std::vector<IniBranch> branches;
    for (int n = 1; n <= 10; ++n)
        branches.push_back(BranchOn(server, n, kLojas[n - 1], "b" + std::to_string(n)));
    return branches;
}

// The connection string a branch of the file gives: host "/" port ":"
// database (an IPv6 host in brackets), or the database alone without a host.
inline std::string ConnectionStringOf(const IniBranch& branch) {
    if (!branch.server)
        return *branch.database;
    const std::string host =
        branch.server->find(':') != std::string::npos ? "[" + *branch.server + "]" : *branch.server;
    return host + "/" + *branch.port + ":" + *branch.database;
}

} // namespace vorn::test

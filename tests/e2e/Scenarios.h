// The sweep scenarios' table: each case sets up a configuration file (and
// whatever must live through the run: relays, a client library of its own),
// runs the real window over the real visits (SweepRun.h) and expects what a
// user would see: the rows, each box with its text at its branch's turn, the
// progress bar, the current row and which branches were visited. No box and
// nothing the program prints ever shows a password. The cases are
// instantiated by theme in the test files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QString>

#include "e2e/SweepRun.h"
#include "support/CaseName.h"
#include "support/Fixture.h"
#include "ui/ErrorReport.h"

namespace vorn::test {

struct ExpectedBox {
    const char* objectName;
    QString title;
    QMessageBox::StandardButtons buttons;
    // "<file>" stands for the configuration file's path, "<junk>" for the
    // junk library's (Scene::libraryNames).
    QString textStart;
    QString textEnd = {}; // "": anything
    std::vector<QString> textHolds = {};
    int branch = 0;     // shown at this branch's turn: the branches before it done
    bool exact = false; // the text is textStart, whole
};

inline ExpectedBox ConnectionBox(QString text, int branch, bool exact = false) {
    return {kConnectionErrorBoxName,
            QStringLiteral("Error"),
            QMessageBox::Ok,
            std::move(text),
            QString(),
            {},
            branch,
            exact};
}

inline ExpectedBox StandardReport(QString textStart, std::vector<QString> holds, int branch) {
    return {kStandardErrorReportName,
            QStringLiteral("Vorn_Estoque.exe"),
            QMessageBox::Ok | QMessageBox::Abort,
            std::move(textStart),
            kReportTail,
            std::move(holds),
            branch};
}

// What a case sets up in its folder before the run.
struct Scene {
    // FILIAIS-01.ini's sections, unless `file` makes the file itself.
    std::vector<IniBranch> branches{};
    std::function<void(const std::string& path)> file{};
    bool noFile = false;
    // The client's library names; "<junk>" stands for a text file named like
    // the library, made beside the configuration file.
    std::vector<std::string> libraryNames{};
    std::vector<std::shared_ptr<void>> holds{}; // live through the run
    std::vector<std::string> secrets{};         // besides every password of `branches`
};

struct ScenarioCase {
    const char* description;
    std::function<Scene()> scene{};
    std::vector<std::string> rows{};
    std::vector<ExpectedBox> boxes{};
    // Branches of Scene::branches visited (all at once); not given: not
    // looked at.
    std::optional<std::vector<int>> attempted{};
    int progress = 10;
    int currentRow = 0; // -1: none
    bool clientAsked = true;
    // Changes the configuration file at `path` as branch 3 is shown.
    std::function<void(const std::string& path)> atBranch3{};
    int boundSeconds = 30;
};
using test::PrintTo;

class ScenarioTest : public ::testing::TestWithParam<ScenarioCase> {};

// Attempts run at once, so only which branches were contacted is fixed.
inline std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Expects what the user saw of `box` to be `expected`, with `file` and
// `junk` in place of their placeholders; and no password in it.
inline void ExpectBox(const BoxRecord& box, const ExpectedBox& expected, const QString& file,
                      const QString& junk, const std::vector<std::string>& secrets) {
    const auto filled = [&](QString text) {
        return text.replace(QStringLiteral("<file>"), file).replace(QStringLiteral("<junk>"), junk);
    };
    const BoxSeen& seen = box.box;
    EXPECT_EQ(seen.objectName, QString::fromLatin1(expected.objectName));
    EXPECT_EQ(seen.title, expected.title);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, expected.buttons);
    EXPECT_TRUE(seen.modal);
    if (expected.exact) {
        EXPECT_EQ(seen.text, filled(expected.textStart));
    }
    EXPECT_TRUE(seen.text.startsWith(filled(expected.textStart))) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.endsWith(expected.textEnd)) << seen.text.toStdString();
    for (const QString& part : expected.textHolds)
        EXPECT_TRUE(seen.text.contains(part))
            << part.toStdString() << " in " << seen.text.toStdString();
    EXPECT_EQ(box.progress, expected.branch - 1) << "a box out of its branch's turn";
    EXPECT_FALSE(seen.text.contains(QChar::ReplacementCharacter)) << seen.text.toStdString();
    EXPECT_FALSE(HoldsAny(seen.text.toStdString(), secrets)) << "a password in a box";
}

} // namespace vorn::test

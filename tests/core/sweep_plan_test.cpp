// The plan of a sweep: the ten branches from one reading of the configuration
// file, and what reading it can go wrong with.
#include "core/sweep/SweepPlan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "support/AddressSpace.h"
#include "support/CaseName.h"
#include "support/Helpers.h"

#ifdef __linux__
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace vorn {
namespace {

using test::PrintTo;
using test::TempFolder;

// A plan as one line: the product code, each configured branch as
// n:nomeLoja:Database:Port, and the error.
std::string Describe(const SweepPlan& plan) {
    std::string text = std::to_string(plan.codigoProduto);
    int expected = 1;
    for (const PlannedBranch& planned : plan.branches) {
        if (planned.n != expected++)
            text += " [branch " + std::to_string(planned.n) + " out of order]";
        if (planned.branch)
            text += " " + std::to_string(planned.n) + ":" + planned.branch->nomeLoja + ":" +
                    planned.branch->settings.database + ":" +
                    std::to_string(planned.branch->settings.port);
    }
    text += " (" + std::to_string(plan.branches.size()) + " planned)";
    if (plan.error)
        text += " error: " + *plan.error;
    return text;
}

const std::string kTwoBranches = "[VORNBASE2]\nNOME_LOJA=Dois\nDATABASE=b2\n"
                                 "[VORNBASE9]\nDATABASE=b9\nPORT=3050\n";

TEST(PlanSweepTest, PlansTheTenBranchesInOrderOverTheConfiguration) {
    EXPECT_EQ(Describe(PlanSweep(IniFile::Parse(kTwoBranches), 123)),
              "123 2:Dois:b2:3099 9::b9:3050 (10 planned)");
    EXPECT_EQ(Describe(PlanSweep(IniFile(), -7)), "-7 (10 planned)");
}

// What lies at the configuration file's path.
enum class AtPath { NoPath, Nothing, File, Folder, NameTooLong };

struct ReadCase {
    const char* description;
    AtPath atPath;
    std::string expected; // Describe() of the plan; "<path>" stands for the file's path
};

class ReadSweepPlanTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSweepPlanTest, PlansOverTheFileOrGivesItsError) {
    const ReadCase& c = GetParam();
    const TempFolder temp;
    std::optional<std::string> path = ConfigFilePath(temp.Folder(), "01");
    switch (c.atPath) {
    case AtPath::NoPath:
        std::ofstream(*path, std::ios::binary) << kTwoBranches;
        path = ConfigFilePath(temp.Folder(), "../01"); // a suffix that names no file here
        ASSERT_EQ(path, std::nullopt);
        break;
    case AtPath::Nothing:
        break;
    case AtPath::File:
        std::ofstream(*path, std::ios::binary) << kTwoBranches;
        break;
    case AtPath::Folder:
        std::filesystem::create_directory(*path);
        break;
    case AtPath::NameTooLong:
        path = ConfigFilePath(temp.Folder(), std::string(300, 'a'));
        break;
    }

    std::string expected = c.expected;
    if (const std::size_t at = expected.find("<path>"); at != std::string::npos) {
        // The reader's own words for why it cannot read the file.
        expected.replace(at, 6, *path + "\": " + platform::ReadWholeFile(*path).error);
    }
    EXPECT_EQ(Describe(ReadSweepPlan(path, 123)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadSweepPlanTest,
    ::testing::Values(
        ReadCase{"the file", AtPath::File, "123 2:Dois:b2:3099 9::b9:3050 (10 planned)"},
        ReadCase{"no path: no branch configured", AtPath::NoPath, "123 (10 planned)"},
        ReadCase{"a missing file: no branch configured", AtPath::Nothing, "123 (10 planned)"},
        ReadCase{"a name no file can have is a missing file", AtPath::NameTooLong,
                 "123 (10 planned)"},
        ReadCase{"a file that cannot be read is the error at branch 1", AtPath::Folder,
                 "123 (0 planned) error: Unable to open file \"<path>"}),
    test::CaseName());

#ifdef __linux__
// One reading makes the whole plan, so every branch follows the file as it
// was then, and a large file costs one pass.
TEST(ReadSweepPlanTest, OpensTheFileOnceAndClosesIt) {
    const TempFolder temp;
    const std::string path = *ConfigFilePath(temp.Folder(), "01");
    std::ofstream(path, std::ios::binary) << kTwoBranches;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);

    EXPECT_EQ(Describe(ReadSweepPlan(path, 123)), "123 2:Dois:b2:3099 9::b9:3050 (10 planned)");

    int opened = 0;
    int closed = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opened += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            closed += (event->mask & IN_CLOSE) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
}
#endif

#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE
// Whether a file descriptor of this process is open on `path`.
bool HoldsOpen(const std::string& path) {
    DIR* const folder = opendir("/proc/self/fd");
    bool open = false;
    for (dirent* entry; folder != nullptr && (entry = readdir(folder)) != nullptr;) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t size = readlink(link.c_str(), target, sizeof target);
        open = open || (size > 0 && std::string(target, static_cast<std::size_t>(size)) == path);
    }
    if (folder != nullptr)
        closedir(folder);
    return open;
}

// A configuration file larger than the memory left: the plan's error is a
// sentence that names the file, and the file is not left open.
TEST(ReadSweepPlanTest, FileLargerThanTheMemoryLeftIsASentenceNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFolder temp;
    const std::string path = *ConfigFilePath(temp.Folder(), "01");
    std::ofstream(path, std::ios::binary) << kTwoBranches;
    constexpr std::size_t kHeadroom = std::size_t{64} << 20;
    std::filesystem::resize_file(path, 4 * kHeadroom); // sparse: no disk is used

    EXPECT_EXIT(
        {
            if (!test::LimitAddressSpace(kHeadroom)) {
                std::fputs("cannot limit the address space\n", stderr);
                std::_Exit(2);
            }
            const SweepPlan plan = ReadSweepPlan(path, 123);
            const std::string expected =
                "123 (0 planned) error: There is not enough memory to read the configuration "
                "file \"" +
                path + "\".";
            const bool ok = Describe(plan) == expected && !HoldsOpen(path);
            std::fprintf(stderr, "plan: %s\nexpected: %s\nfile still open: %s\n",
                         Describe(plan).c_str(), expected.c_str(), HoldsOpen(path) ? "yes" : "no");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace vorn

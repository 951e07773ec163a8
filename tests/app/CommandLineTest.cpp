// The programs' options, and where the settings file is found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CommandLine.h"
#include "SettingsPlace.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

struct LineCase {
    const char* Name;
    std::vector<const char*> Args;
    bool Help, Version;
    std::string Settings;
    std::vector<std::string> Other;
    std::string Error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase; without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, TakesOurOptionsAndLeavesTheRest) {
    // The parser gets the arguments as main does, with the program's name first and counted; the
    // case None shows that this name never lands in Other.
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.Help, GetParam().Help);
    EXPECT_EQ(line.Version, GetParam().Version);
    EXPECT_EQ(line.SettingsFile, GetParam().Settings);
    EXPECT_EQ(line.Other, GetParam().Other);
    EXPECT_EQ(line.Error, GetParam().Error);
}

// A word with one dash, such as -platform, goes to Other with its value, while an unknown word
// with two dashes is an error. Each case's Name also becomes part of the test's name, so it must
// be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{"None", {}, false, false, "", {}, ""}, LineCase{"Help", {"--help"}, true, false, "", {}, ""},
        LineCase{"Version", {"--version"}, false, true, "", {}, ""},
        LineCase{"SettingsAndTwoOthers",
                 {"a", "--settings", "/x.ini", "b"},
                 false,
                 false,
                 "/x.ini",
                 {"a", "b"},
                 ""},
        LineCase{"SettingsWithEquals", {"--settings=/y.ini"}, false, false, "/y.ini", {}, ""},
        LineCase{"QtOptionsCountAsBefore",
                 {"-platform", "offscreen"},
                 false,
                 false,
                 "",
                 {"-platform", "offscreen"},
                 ""},
        LineCase{"UnknownOption", {"--frobnicate"}, false, false, "", {}, "unknown option --frobnicate"},
        LineCase{"SettingsWithoutFile", {"--settings"}, false, false, "", {}, "--settings needs a file"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, HelpNamesTheOptionsAndTheSettingsPlaces) {
    const std::string help = HelpText("VexlaronHeadless", "  /a/Ostrivalen.ini\n");
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the help opens with the usage line.
    EXPECT_EQ(help.rfind(UsageLine("VexlaronHeadless"), 0), 0u);
    for (const char* word : {"--settings FILE", "--help", "--version", "/a/Ostrivalen.ini"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

// An installed layout: PREFIX/bin/ for the program, PREFIX/share/vexlaron-server/ for its data.
class SettingsPlaceTest : public ::testing::Test {
protected:
    // The process id and the test's name keep runs side by side out of each other's folders.
    // XDG_CONFIG_HOME points at a folder that is deliberately not made here, so a test can tell
    // from its existence whether the lookup created anything.
    void SetUp() override {
        Root = fs::temp_directory_path() / ("vx-place-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Root / "bin");
        fs::create_directories(Root / "share/vexlaron-server/media");
        std::ofstream(Root / "share/vexlaron-server/Ostrivalen.ini") << "[MAIN]\nServerPort=1234\n";
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(Root);
    }
    // Ends with a slash because the tests, like the calls they make, append file names directly to
    // it.
    std::string Bin() const { return (Root / "bin").string() + "/"; }
    fs::path Root;
};

TEST_F(SettingsPlaceTest, InstalledProgramCreatesTheUsersFileOnceFromTheDefault) {
    const TSettingsPlace first = FindSettingsFile(Bin());
    EXPECT_EQ(first.File, (Root / "config/vexlaron-server/Ostrivalen.ini").string());
    EXPECT_EQ(first.CreatedFrom, (Root / "share/vexlaron-server/Ostrivalen.ini").string());
    EXPECT_TRUE(fs::exists(first.File));
    // The temporary stream is closed at the end of this statement, so the edit is on disk before
    // the second lookup, which must neither overwrite it nor report a creation again.
    std::ofstream(first.File) << "[MAIN]\nServerPort=4321\n"; // the user's edit
    const TSettingsPlace second = FindSettingsFile(Bin());
    EXPECT_EQ(second.File, first.File);
    EXPECT_EQ(second.CreatedFrom, "") << "said only once";
    std::ifstream in(second.File);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[MAIN]\nServerPort=4321\n");
    EXPECT_EQ(DataDirectory(Bin()), (Root / "share/vexlaron-server").string() + "/");
}

TEST_F(SettingsPlaceTest, FileBesideTheProgramWins) {
    std::ofstream(Root / "bin/Ostrivalen.ini") << "[MAIN]\n";
    EXPECT_EQ(FindSettingsFile(Bin()).File, Bin() + "Ostrivalen.ini");
    // The installed default exists here too, so this shows that the lookup stopped at the
    // program's folder and made no user copy.
    EXPECT_FALSE(fs::exists(Root / "config"));
}

TEST_F(SettingsPlaceTest, NamedFileIsUsedAsItIs) {
    // The path does not exist, yet it comes back unchanged: a named file is neither searched for
    // nor replaced by a default.
    EXPECT_EQ(FindSettingsFile(Bin(), "/elsewhere/my.ini").File, "/elsewhere/my.ini");
    EXPECT_FALSE(fs::exists(Root / "config"));
}

TEST_F(SettingsPlaceTest, FolderThatCannotBeMadeIsSaid) {
    // A plain file in the folder's place makes creation fail even for a user whom permissions
    // would not stop.
    std::ofstream(Root / "config") << "a file where the folder should be";
    const TSettingsPlace place = FindSettingsFile(Bin());
    EXPECT_NE(place.Problem.find("cannot create"), std::string::npos) << place.Problem;
}

} // namespace
} // namespace vx::test

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "InputBackends.h"

namespace vx::test {
namespace {

struct ChoiceCase {
    const char* Name;
    // Under auto the first flag that is set decides: {false, true, true} gives uinput, {false,
    // false, true} gives xtest, and no flag gives an empty name.
    TBackendProbe Probe;
    const char* Setting;
    const char* Chosen;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.Name;
}

class BackendChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BackendChoice, FollowsTheAutoRules) {
    EXPECT_EQ(ResolveBackendName(GetParam().Setting, GetParam().Probe), GetParam().Chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendChoice,
    ::testing::Values(ChoiceCase{"WindowsAlwaysWindows", {true, true, true}, "auto", "windows"},
                      ChoiceCase{"UinputFirst", {false, true, true}, "auto", "uinput"},
                      ChoiceCase{"ThenXTest", {false, false, true}, "auto", "xtest"},
                      ChoiceCase{"ThenNothing", {false, false, false}, "auto", ""},
                      ChoiceCase{"NamedIsKept", {false, true, true}, "log", "log"},
                      ChoiceCase{"NamedEvenIfMissing", {false, false, false}, "uinput", "uinput"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BackendStart, NamedUinputThatCannotStartSaysWhyAndHowToFixIt) {
    TInputPorts ports;
    if (const int fd = open("/dev/uinput", O_WRONLY); fd >= 0) {
        close(fd);
        GTEST_SKIP() << "this machine has a usable /dev/uinput";
    }
    try {
        InstallInputBackend(ports, "uinput", {}, TDesktopSession{}, {});
        FAIL() << "started without /dev/uinput";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("/dev/uinput"), std::string::npos) << text;
        EXPECT_TRUE(text.find("modprobe uinput") != std::string::npos ||
                    text.find("60-vexlaron-uinput.rules") != std::string::npos)
            << text;
    }
}

TEST(BackendStart, NamedXTestWithoutADisplayFails) {
    TInputPorts ports;
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":987", 1); // nothing listens there
    EXPECT_THROW(InstallInputBackend(ports, "xtest", {}, TDesktopSession{}, {}), std::runtime_error);
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST(BackendStart, UnknownNameFails) {
    TInputPorts ports;
    EXPECT_THROW(InstallInputBackend(ports, "telepathy", {}, TDesktopSession{}, {}), std::runtime_error);
}

} // namespace
} // namespace vx::test

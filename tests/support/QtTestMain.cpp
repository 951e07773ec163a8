// main for the Qt test programs: the offscreen platform with the screens the program's own
// configuration file (VX_SCREENS_JSON) describes, whatever display the machine has.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Qt reads the platform's arguments as Latin-1, so a checkout in a folder named outside ASCII
    // would lose its screens. The open file's name under /proc is ASCII whatever the folder is.
    const int screens = open(VX_SCREENS_JSON, O_RDONLY | O_CLOEXEC);
    if (screens < 0) {
        std::perror(VX_SCREENS_JSON);
        return 1;
    }
    const std::string platform = "offscreen:configfile=/proc/self/fd/" + std::to_string(screens);
    qputenv("QT_QPA_PLATFORM", platform.c_str());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", VX_XDG_RUNTIME_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// main for the Qt test programs: the offscreen platform with the screens the program's own
// configuration file (VX_SCREENS_JSON) describes, whatever display the machine has.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VX_SCREENS_JSON);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", VX_XDG_RUNTIME_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

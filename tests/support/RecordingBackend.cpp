/*
 * Installs one recorder as both the desktop input and the joystick feeder, and puts the previous
 * pair back when the object is destroyed.
 */
#include "RecordingBackend.h"

#include "SharedBackend.h"

namespace vx::test {

TInstalledRecorder::TInstalledRecorder() : FRecorder(std::make_shared<TRecordingBackend>()) {
    auto previous = InstallSharedBackend(FRecorder);
    FPrevInput = std::move(previous.Input);
    FPrevFeeder = std::move(previous.Feeder);
}

TInstalledRecorder::~TInstalledRecorder() {
    InstallDesktopInput(std::move(FPrevInput));
    InstallvJoyFeeder(std::move(FPrevFeeder));
}

} // namespace vx::test

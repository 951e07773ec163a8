// A desktop and joystick backend that records every call as the dry run's line of text, with a
// tick and a cursor read-back the test controls: the ports of a test's own core.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LogBackend.h"

namespace vx::test {

class TRecordingBackend final : public TLogBackend {
public:
    TRecordingBackend() : TLogBackend([this](const std::string& l) { Record(l); }) {}

    uint32_t GetTickCount() override { return Tick; }
    TPoint GetCursorPos() override { return CursorOverride ? *CursorOverride : TLogBackend::GetCursorPos(); }

    std::vector<std::string> Lines() {
        std::lock_guard g(FLock);
        return FLines;
    }
    std::vector<std::string> TakeLines() {
        std::lock_guard g(FLock);
        return std::exchange(FLines, {});
    }

    uint32_t Tick = 0;
    std::unique_ptr<TPoint> CursorOverride;

private:
    void Record(const std::string& pLine) {
        std::lock_guard g(FLock);
        FLines.push_back(pLine);
    }
    std::mutex FLock;
    std::vector<std::string> FLines;
};

} // namespace vx::test

#include "RecordingBackend.h"

namespace vx::test {

namespace {

class TInputForward final : public TDesktopInput {
public:
    explicit TInputForward(std::shared_ptr<TRecordingBackend> p) : F(std::move(p)) {}
    uint32_t SendInput(const TInput& i) override { return F->SendInput(i); }
    bool SetCursorPos(int32_t x, int32_t y) override { return F->SetCursorPos(x, y); }
    TPoint GetCursorPos() override { return F->GetCursorPos(); }
    uint32_t MapVirtualKeyW(uint32_t c, uint32_t t) override { return F->MapVirtualKeyW(c, t); }
    uintptr_t GetMessageExtraInfo() override { return F->GetMessageExtraInfo(); }
    int32_t GetSystemMetrics(int i) override { return F->GetSystemMetrics(i); }
    uint32_t GetTickCount() override { return F->GetTickCount(); }

private:
    std::shared_ptr<TRecordingBackend> F;
};

class TFeederForward final : public TvJoyFeeder {
public:
    explicit TFeederForward(std::shared_ptr<TRecordingBackend> p) : F(std::move(p)) {}
    bool AcquireVJD(uint32_t id) override { return F->AcquireVJD(id); }
    void RelinquishVJD(uint32_t id) override { F->RelinquishVJD(id); }
    bool SetBtn(int32_t v, uint32_t id, uint8_t b) override { return F->SetBtn(v, id, b); }
    bool SetAxis(int32_t v, uint32_t id, uint32_t a) override { return F->SetAxis(v, id, a); }

private:
    std::shared_ptr<TRecordingBackend> F;
};

} // namespace

TInstalledRecorder::TInstalledRecorder() : FRecorder(std::make_shared<TRecordingBackend>()) {
    FPrevInput = InstallDesktopInput(std::make_unique<TInputForward>(FRecorder));
    FPrevFeeder = InstallvJoyFeeder(std::make_unique<TFeederForward>(FRecorder));
}

TInstalledRecorder::~TInstalledRecorder() {
    InstallDesktopInput(std::move(FPrevInput));
    InstallvJoyFeeder(std::move(FPrevFeeder));
}

} // namespace vx::test

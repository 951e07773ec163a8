// A stand-in for the joystick driver's feeder library, for the Windows program under Wine, where
// the driver cannot exist: it accepts devices 1 to 16 and writes every call as one line to the
// file named by VX_TEST_FEEDER_LOG, so a test sees what each joystick was fed.
#include <windows.h>

#include <cstdio>

namespace {

void Record(const char* pFormat, long a, unsigned b, unsigned c) {
    char file[MAX_PATH];
    if (!GetEnvironmentVariableA("VX_TEST_FEEDER_LOG", file, sizeof file)) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, pFormat, a, b, c);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

bool Exists(UINT rID) {
    return rID >= 1 && rID <= 16;
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL __cdecl AcquireVJD(UINT rID) {
    Record("AcquireVJD id=%ld", static_cast<long>(rID), 0, 0);
    return Exists(rID);
}

__declspec(dllexport) VOID __cdecl RelinquishVJD(UINT rID) {
    Record("RelinquishVJD id=%ld", static_cast<long>(rID), 0, 0);
}

__declspec(dllexport) BOOL __cdecl SetBtn(BOOL pValue, UINT rID, UCHAR nBtn) {
    Record("SetBtn on=%ld id=%u button=%u", pValue, rID, nBtn);
    return Exists(rID);
}

__declspec(dllexport) BOOL __cdecl SetAxis(LONG pValue, UINT rID, UINT pAxis) {
    Record("SetAxis value=%ld id=%u axis=0x%02x", pValue, rID, pAxis);
    return Exists(rID);
}

// 1: the device is free; 3: there is no such device.
__declspec(dllexport) int __cdecl GetVJDStatus(UINT rID) {
    return Exists(rID) ? 1 : 3;
}
}

#include "vJoyLibrary.h"

#include <windows.h>

namespace vx {

// The library's calling convention and argument types: BOOL is a 32-bit int, UINT unsigned.
struct TvJoyLibrary::TFunctions {
    HMODULE Module = nullptr;
    BOOL(__cdecl* Acquire)(UINT) = nullptr;
    VOID(__cdecl* Relinquish)(UINT) = nullptr;
    BOOL(__cdecl* Button)(BOOL, UINT, UCHAR) = nullptr;
    BOOL(__cdecl* Axis)(LONG, UINT, UINT) = nullptr;
    int(__cdecl* Status)(UINT) = nullptr; // optional: older libraries may lack it
};

namespace {
template <class T> bool Bind(HMODULE pModule, const char* pName, T& pTarget) {
    pTarget = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(pModule, pName)));
    return pTarget != nullptr;
}
} // namespace

std::unique_ptr<TvJoyLibrary> TvJoyLibrary::Load() {
    auto f = std::make_unique<TFunctions>();
    f->Module = LoadLibraryW(L"vJoyInterface.dll");
    if (!f->Module) return nullptr;
    if (!Bind(f->Module, "AcquireVJD", f->Acquire) || !Bind(f->Module, "RelinquishVJD", f->Relinquish) ||
        !Bind(f->Module, "SetBtn", f->Button) || !Bind(f->Module, "SetAxis", f->Axis)) {
        FreeLibrary(f->Module);
        return nullptr;
    }
    Bind(f->Module, "GetVJDStatus", f->Status);
    return std::unique_ptr<TvJoyLibrary>(new TvJoyLibrary(std::move(f)));
}

TvJoyLibrary::TvJoyLibrary(std::unique_ptr<TFunctions> pFunctions) : F(std::move(pFunctions)) {}

TvJoyLibrary::~TvJoyLibrary() {
    FreeLibrary(F->Module);
}

bool TvJoyLibrary::AcquireVJD(uint32_t rID) {
    return F->Acquire(rID) != 0;
}
void TvJoyLibrary::RelinquishVJD(uint32_t rID) {
    F->Relinquish(rID);
}
bool TvJoyLibrary::SetBtn(int32_t pValue, uint32_t rID, uint8_t nBtn) {
    return F->Button(pValue, rID, nBtn) != 0;
}
bool TvJoyLibrary::SetAxis(int32_t pValue, uint32_t rID, uint32_t pAxis) {
    return F->Axis(pValue, rID, pAxis) != 0;
}

// The driver's device states: owned by us, free, owned by another feeder, missing, unknown.
std::string TvJoyLibrary::AcquireFailure(uint32_t rID) {
    switch (F->Status ? F->Status(rID) : -1) {
    case 0:
        return "this program holds it already";
    case 1:
        return "the driver refused it although it is free";
    case 2:
        return "another program is feeding it";
    case 3:
        return "it is missing or disabled; add it in the driver's configuration tool (Configure vJoy)";
    default:
        return "the joystick driver refused it";
    }
}

} // namespace vx

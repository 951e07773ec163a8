/*
 * Finds the vJoy feeder library at run time, binds its exported functions and forwards the feeder
 * interface to them. Load tries the search places in order and builds an object just when the
 * library and its four required functions are there, so the forwarding methods call their pointers
 * without checking. The object owns the module: its destructor unloads it, after which none of the
 * pointers may be called.
 */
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

// The target's type decides the cast, so each pointer declared in TFunctions must match the real
// export's signature; a mismatch is not noticed here. A missing export leaves the target null and
// returns false.
template <class T> bool Bind(HMODULE pModule, const char* pName, T& pTarget) {
    pTarget = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(pModule, pName)));
    return pTarget != nullptr;
}

constexpr wchar_t kLibrary[] = L"vJoyInterface.dll";
// The driver's installer records its folder under this uninstall entry; the 64-bit library is in
// its x64 subfolder.
constexpr wchar_t kDriverEntry[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1";

// An empty folder stays empty, so SearchPlaces can still recognise that nothing was recorded.
std::wstring WithSeparator(std::wstring pFolder) {
    if (!pFolder.empty() && pFolder.back() != L'\\' && pFolder.back() != L'/') pFolder += L'\\';
    return pFolder;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring exe(path, n);
    const size_t slash = exe.find_last_of(L"\\/");
    // Keeps the separator: C:\\Games\\app.exe gives C:\\Games\\, ready for a file name to be
    // appended.
    return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
}

std::wstring RecordedFolder() {
    wchar_t folder[MAX_PATH * 4];
    // In bytes, as the registry call expects, whereas the other two folder functions pass a count
    // of characters.
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kDriverEntry, L"InstallLocation",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, folder, &size) != ERROR_SUCCESS)
        return {};
    return WithSeparator(folder);
}

std::wstring ProgramFilesFolder() {
    wchar_t folder[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", folder, static_cast<DWORD>(std::size(folder)));
    // On success n is the length without the terminator, so it is below the buffer's size; a value
    // too long returns the size needed, and an unset variable 0. Both of those fall back to the
    // fixed path.
    return n && n < std::size(folder) ? WithSeparator(folder) : std::wstring(L"C:\\Program Files\\");
}

} // namespace

std::vector<std::wstring> TvJoyLibrary::SearchPlaces() {
    std::vector<std::wstring> places{ProgramFolder() + kLibrary};
    if (const std::wstring recorded = RecordedFolder(); !recorded.empty())
        places.push_back(recorded + L"x64\\" + kLibrary);
    places.push_back(ProgramFilesFolder() + L"vJoy\\x64\\" + kLibrary);
    return places;
}

std::unique_ptr<TvJoyLibrary> TvJoyLibrary::Load() {
    auto f = std::make_unique<TFunctions>();
    // By full path, never the system's search order; the library's own folder serves its
    // dependencies.
    for (const std::wstring& place : SearchPlaces())
        if ((f->Module = LoadLibraryExW(place.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))) break;
    // The search ends at the first file that loads. If that one lacks a required function, Load
    // gives up rather than trying the next place.
    if (!f->Module) return nullptr;
    if (!Bind(f->Module, "AcquireVJD", f->Acquire) || !Bind(f->Module, "RelinquishVJD", f->Relinquish) ||
        !Bind(f->Module, "SetBtn", f->Button) || !Bind(f->Module, "SetAxis", f->Axis)) {
        FreeLibrary(f->Module);
        return nullptr;
    }
    // The result is ignored on purpose: Status stays null when the export is absent, and
    // AcquireFailure copes with that.
    Bind(f->Module, "GetVJDStatus", f->Status);
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<TvJoyLibrary>(new TvJoyLibrary(std::move(f)));
}

TvJoyLibrary::TvJoyLibrary(std::unique_ptr<TFunctions> pFunctions) : F(std::move(pFunctions)) {}

TvJoyLibrary::~TvJoyLibrary() {
    // Runs before the member F is destroyed, so the module handle can still be read.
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
    // Without a status function -1 is used, which leads to the general message at the end.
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

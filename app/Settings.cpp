#include "Settings.h"

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <INIReader.h>
#endif

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

#include "NumberText.h"

namespace vx {

namespace {

// The text of a key, "" when missing; both readers match names without regard to case.
using TIniLookup = std::function<std::string(const char* pSection, const std::string& pKey)>;

int Integer(const TIniLookup& pIni, const char* pSection, const std::string& pKey, int pDefault) {
    return ParseIntegerText(pIni(pSection, pKey)).value_or(pDefault);
}

double Decimal(const TIniLookup& pIni, const char* pSection, const char* pKey, double pDefault) {
    return ParseDecimalText(pIni(pSection, pKey)).value_or(pDefault);
}

std::string Trimmed(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

std::vector<std::string> CommaList(const std::string& pText) {
    std::vector<std::string> items;
    std::stringstream in(pText);
    for (std::string item; std::getline(in, item, ',');)
        if (auto t = Trimmed(item); !t.empty()) items.push_back(std::move(t));
    return items;
}

void Apply(const TIniLookup& pIni, TVexlaronVariables& v, TAppSettings& pApp) {
    v.ServerType = Integer(pIni, "MAIN", "ServerType", 1);
    v.ServerPort = Integer(pIni, "MAIN", "ServerPort", 8889);
    v.DisplayID = Integer(pIni, "MONITOR", "DisplayID", -1);
    v.ScaleX = Decimal(pIni, "MONITOR", "ScreenWidthCM", 100);
    v.ScaleY = Decimal(pIni, "MONITOR", "ScreenHeightCM", 100);
    v.RotZ = Decimal(pIni, "MONITOR", "ScreenZDegrees", 0);
    v.CalibDist = Decimal(pIni, "MONITOR", "CalibrateDistCM", 30);
    v.FPS = Integer(pIni, "VRHEADSET", "UpdateRateFPS", 60);
    v.VJOY1_ID = Integer(pIni, "KEYS", "VJOY1_ID", -1);
    v.VJOY2_ID = Integer(pIni, "KEYS", "VJOY2_ID", -1);
    v.UseVJoyButtons = Integer(pIni, "KEYS", "useVJOYButtons", 0) == 1;
    v.UseVJoyAxis = Integer(pIni, "KEYS", "useVJOYAxis", 0) == 1;
    // A number that can name no button index, itself or plus ten, names none; kept small so the
    // "plus ten" of the menu test cannot overflow.
    v.MenuButtonNum = Integer(pIni, "KEYS", "MenuButtonNum", 5);
    if (v.MenuButtonNum < -9 || v.MenuButtonNum > kButtonCount) v.MenuButtonNum = kNoMenuButton;
    // The second gun's keys read as the first's do, with their own names.
    const auto keys = [&](const char* pController, bool& pUse, std::array<uint8_t, kButtonCount + 1>& pMap) {
        pUse = Integer(pIni, "KEYS", std::string("useKeyboardKeys_") + pController, 1) == 1;
        for (int n = 1; n <= kButtonCount; ++n)
            pMap[n] = static_cast<uint8_t>(
                Integer(pIni, "KEYS", "Keys" + std::to_string(n) + "_" + pController, 65) & 0xFF);
    };
    keys("1", v.UseKeyboardKeys, v.KeyMap);
    keys("2", v.UseKeyboardKeys2, v.KeyMap2);
    v.Guns = Integer(pIni, "MAIN", "Guns", 1) == 2 ? 2 : 1;
    v.ScaleX /= 100;
    v.ScaleY /= 100;
    v.CalibDist /= 100;

    pApp.Link.AllowedOrigins = CommaList(pIni("MAIN", "AllowedOrigins"));
    const std::string allowFrom = Trimmed(pIni("MAIN", "AllowFrom"));
    pApp.Link.AllowFrom = allowFrom.empty() ? "lan" : allowFrom;
    pApp.Link.BindAddress = Trimmed(pIni("MAIN", "BindAddress"));
    // At least one client, and few enough that a flood of connections cannot exhaust threads.
    pApp.Link.MaxClients = std::clamp(Integer(pIni, "MAIN", "MaxClients", 16), 1, 256);
    std::string backend = Trimmed(pIni("MAIN", "InputBackend"));
    std::transform(backend.begin(), backend.end(), backend.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    pApp.InputBackend = backend.empty() ? "auto" : backend;
}

} // namespace

#ifdef _WIN32

// Windows' own INI reader, the one the file format comes from, with wide paths: pFileName is
// UTF-8, which the ANSI functions would misread.
bool ReadSettings(const std::string& pFileName, TVexlaronVariables& pVars, TAppSettings& pApp) {
    const std::wstring file = Wide(pFileName);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    Apply(
        [&](const char* pSection, const std::string& pKey) {
            wchar_t buf[1024];
            const DWORD n = GetPrivateProfileStringW(Wide(pSection).c_str(), Wide(pKey).c_str(), L"", buf,
                                                     static_cast<DWORD>(std::size(buf)), file.c_str());
            return Utf8(buf, static_cast<int>(n));
        },
        pVars, pApp);
    return true;
}

#else

namespace {
TIniLookup Lookup(const INIReader& pIni) {
    return [&pIni](const char* pSection, const std::string& pKey) { return pIni.Get(pSection, pKey, ""); };
}
} // namespace

void ReadSettingsText(const std::string& pText, TVexlaronVariables& pVars, TAppSettings& pApp) {
    const INIReader ini(pText.data(), pText.size());
    Apply(Lookup(ini), pVars, pApp);
}

bool ReadSettings(const std::string& pFileName, TVexlaronVariables& pVars, TAppSettings& pApp) {
    std::ifstream in(pFileName, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    ReadSettingsText(text.str(), pVars, pApp);
    return true;
}

#endif

} // namespace vx

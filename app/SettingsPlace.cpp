/*
 * Settles which settings file is read: the forced one, one beside the program, the user's own, or
 * a fresh copy of the installed default put in the user's place. DataDirectory finds that default
 * and UserFolder the folder it goes to. The existence checks take an error_code, so a path that
 * cannot be examined counts as absent instead of throwing.
 */
#include "SettingsPlace.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Settings.h"
#include "StartUp.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, whose types they use
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace vx {

namespace {

namespace fs = std::filesystem;

// $XDG_CONFIG_HOME/vexlaron-server, or ~/.config/vexlaron-server; "" where neither is known.
// Windows keeps its settings beside the program.
std::string UserSettingsFile() {
#ifdef _WIN32
    return {};
#else
    const std::string folder = UserFolder();
    return folder.empty() ? folder : Utf8FromPath(PathFromUtf8(folder) / kSettingsFileName);
#endif
}

} // namespace

std::string UserFolder() {
#ifdef _WIN32
    PWSTR roaming = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming) == S_OK)
        folder = Utf8FromPath(fs::path(roaming) / "VexlaronServer");
    // Needed after a failed call too; a null pointer is ignored.
    CoTaskMemFree(roaming);
    return folder;
#else
    fs::path base;
    // A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask, and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".config";
    else
        return {};
    return Utf8FromPath(base / "vexlaron-server");
#endif
}

std::string DataDirectory(const std::string& pAppPath) {
    std::error_code ec;
    if (fs::exists(PathFromUtf8(pAppPath + "media"), ec)) return pAppPath;
    // pAppPath must end in a separator: the first parent_path only strips it, the second leaves
    // bin. So /usr/bin/ becomes /usr/bin, then /usr, giving /usr/share/vexlaron-server.
    const fs::path shared = PathFromUtf8(pAppPath).parent_path().parent_path() / "share" / "vexlaron-server";
    if (fs::exists(shared, ec))
        return Utf8FromPath(shared) + static_cast<char>(fs::path::preferred_separator);
    return pAppPath;
}

TSettingsPlace FindSettingsFile(const std::string& pAppPath, const std::string& pForced) {
    if (!pForced.empty()) return {pForced, {}, {}};
    const std::string beside = pAppPath + kSettingsFileName;
    std::error_code ec;
    const std::string user = UserSettingsFile();
    if (fs::exists(PathFromUtf8(beside), ec) || user.empty()) return {beside, {}, {}};
    TSettingsPlace place{user, {}, {}};
    if (fs::exists(PathFromUtf8(user), ec)) return place;
    const std::string defaults = DataDirectory(pAppPath) + kSettingsFileName;
    if (!fs::exists(PathFromUtf8(defaults), ec)) return {beside, {}, {}}; // not installed: the old rule
    fs::create_directories(PathFromUtf8(user).parent_path(), ec);
    // Without options copy_file fails on an existing target, so a file that appeared since the
    // check above is not overwritten but ends up in Problem.
    if (!ec) fs::copy_file(PathFromUtf8(defaults), PathFromUtf8(user), ec);
    if (ec)
        place.Problem = "cannot create " + user + " from " + defaults + ": " + ec.message();
    else
        place.CreatedFrom = defaults;
    return place;
}

std::string SettingsPlaces(const std::string& pAppPath) {
    std::string places = "  " + pAppPath + kSettingsFileName + "  (beside the program)\n";
    if (const std::string user = UserSettingsFile(); !user.empty())
        places += "  " + user + "  (created from " + DataDirectory(pAppPath) + kSettingsFileName +
                  " when missing)\n";
    return places;
}

} // namespace vx

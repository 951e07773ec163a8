#include "IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "Text.h"

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vx {

namespace {

bool SameName(const std::string& pA, const std::string& pB) {
    return pA.size() == pB.size() && std::equal(pA.begin(), pA.end(), pB.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

TIniFile::TSection& TIniFile::SectionNamed(const std::string& pName) {
    for (TSection& s : FSections)
        if (SameName(s.Name, pName)) return s;
    return FSections.emplace_back(TSection{pName, {}});
}

void TIniFile::Add(const std::string& pSection, const std::string& pKey, const std::string& pValue) {
    TSection& section = SectionNamed(pSection);
    for (TEntry& e : section.Entries)
        if (SameName(e.Key, pKey)) {
            e.Value += "\n" + pValue;
            return;
        }
    section.Entries.push_back({pKey, pValue});
}

void TIniFile::Set(const std::string& pSection, const std::string& pKey, const std::string& pValue) {
    TSection& section = SectionNamed(pSection);
    for (TEntry& e : section.Entries)
        if (SameName(e.Key, pKey)) {
            e.Value = pValue;
            return;
        }
    section.Entries.push_back({pKey, pValue});
}

const TIniFile::TSection* TIniFile::Section(const std::string& pName) const {
    for (const TSection& s : FSections)
        if (SameName(s.Name, pName)) return &s;
    return nullptr;
}

std::optional<std::string> TIniFile::Get(const std::string& pSection, const std::string& pKey) const {
    if (const TSection* s = Section(pSection))
        for (const TEntry& e : s->Entries)
            if (SameName(e.Key, pKey)) return Trimmed(e.Value);
    return std::nullopt;
}

#ifdef _WIN32

// Windows' own INI reader, the one the file format comes from, with wide paths: pPath is UTF-8,
// which the ANSI functions would misread.
std::optional<TIniFile> TIniFile::Read(const std::string& pPath, TReadError& pError) {
    const std::wstring file = Wide(pPath);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        pError.Missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        pError.Text = "cannot read " + pPath + ": " + std::system_category().message(static_cast<int>(error));
        return std::nullopt;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        pError.Text = "cannot read " + pPath + ": it is a folder, not a settings file";
        return std::nullopt;
    }
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        pError.Text =
            "cannot read " + pPath + ": " + std::system_category().message(static_cast<int>(GetLastError()));
        return std::nullopt;
    }
    CloseHandle(h);
    // A list of names comes back as strings each ended by a NUL, the last by two.
    const auto names = [&](const wchar_t* pSection) {
        std::vector<wchar_t> buf(4096);
        for (;;) {
            const DWORD n = pSection ? GetPrivateProfileStringW(pSection, nullptr, L"", buf.data(),
                                                                static_cast<DWORD>(buf.size()), file.c_str())
                                     : GetPrivateProfileSectionNamesW(
                                           buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
            if (n + 2 < buf.size()) break;
            buf.resize(buf.size() * 2);
        }
        std::vector<std::wstring> list;
        for (const wchar_t* p = buf.data(); *p; p += wcslen(p) + 1)
            list.emplace_back(p);
        return list;
    };
    TIniFile ini;
    for (const std::wstring& section : names(nullptr))
        for (const std::wstring& key : names(section.c_str())) {
            wchar_t value[1024];
            const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value,
                                                     static_cast<DWORD>(std::size(value)), file.c_str());
            ini.SectionNamed(Utf8(section)).Entries.push_back({Utf8(key), Utf8(value, static_cast<int>(n))});
        }
    return ini;
}

#else

TIniFile TIniFile::FromText(const std::string& pText) {
    TIniFile ini;
    ini_parse_string(
        pText.c_str(),
        [](void* pUser, const char* pSection, const char* pName, const char* pValue) {
            static_cast<TIniFile*>(pUser)->Add(pSection, pName, pValue ? pValue : "");
            return 1;
        },
        &ini);
    return ini;
}

std::optional<TIniFile> TIniFile::Read(const std::string& pPath, TReadError& pError) {
    const auto fail = [&](int pErrno) {
        pError.Missing = pErrno == ENOENT;
        pError.Text = "cannot read " + pPath + ": " + std::strerror(pErrno);
        return std::nullopt;
    };
    const int fd = open(pPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    std::string text;
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    char buf[8192];
    for (long n; !error && (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            error = errno;
    }
    close(fd);
    if (error) return fail(error);
    return FromText(text);
}

#endif

} // namespace vx

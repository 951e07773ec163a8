/*
 * Turns the text of a settings file into sections and entries, and answers lookups by section and
 * key. Read, written once for Windows and once for POSIX, loads the whole file into memory and
 * hands it to Parse, which stops at the first bad line and names it. Sections and entries stay in
 * vectors in file order; two maps lead from lower-case names to positions in them. Both maps hold
 * positions, so entries are only appended or changed in place, and a new one must enter its map
 * and its vector together.
 */
#include "IniFile.h"

#include <cstring>
#include <system_error>

#include "Text.h"

#ifdef _WIN32
#include <windows.h>

#include "WideText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vx {

TIniFile::TSection& TIniFile::SectionNamed(const std::string& pName, int pLine) {
    // The size before the push is the position the new section will have. The returned reference
    // points into FSections, so adding another section can leave it dangling.
    const auto [at, added] = FSectionIndex.try_emplace(LowerCase(pName), FSections.size());
    if (added) FSections.push_back(TSection{pName, {}, pLine});
    return FSections[at->second];
}

void TIniFile::Set(const std::string& pSection, const std::string& pKey, const std::string& pValue) {
    TSection& section = SectionNamed(pSection, 0);
    const size_t s = FSectionIndex.at(LowerCase(pSection));
    // Keys are indexed by section position and lower-case name, so equal keys in two sections stay
    // apart. Replacing a value keeps the entry's place, spelling and line number.
    const auto [at, added] = FKeyIndex.try_emplace({s, LowerCase(pKey)}, section.Entries.size());
    if (added)
        section.Entries.push_back({pKey, pValue, 0});
    else
        section.Entries[at->second].Value = pValue;
}

// Null when there is no such section. The pointer is good only until a section is added, since the
// vector may then move.
const TIniFile::TSection* TIniFile::Section(const std::string& pName) const {
    const auto at = FSectionIndex.find(LowerCase(pName));
    return at == FSectionIndex.end() ? nullptr : &FSections[at->second];
}

std::optional<std::string> TIniFile::Get(const std::string& pSection, const std::string& pKey) const {
    const auto s = FSectionIndex.find(LowerCase(pSection));
    if (s == FSectionIndex.end()) return std::nullopt;
    const auto k = FKeyIndex.find({s->second, LowerCase(pKey)});
    if (k == FKeyIndex.end()) return std::nullopt;
    return Trimmed(FSections[s->second].Entries[k->second].Value);
}

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The value without a comment after it: ';' after a blank starts one.
std::string WithoutComment(const std::string& pValue) {
    // The value arrives untrimmed, so "key= ;note" gives an empty value, while "key=;x" and
    // "key=a;b" keep their semicolons: no blank stands before them.
    for (size_t i = 1; i < pValue.size(); ++i)
        if (pValue[i] == ';' && Blank(pValue[i - 1])) return pValue.substr(0, i);
    return pValue;
}

} // namespace

std::optional<TIniFile> TIniFile::Parse(const std::string& pText, const std::string& pName,
                                        TReadError& pError) {
    const auto fail = [&](int pLine, const std::string& pWhy) {
        pError.Text = pName + " line " + std::to_string(pLine) + ": " + pWhy;
        return std::nullopt;
    };
    size_t at = pText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a UTF-8 byte order mark
    if (pText.compare(0, 2, "\xFF\xFE") == 0 || pText.compare(0, 2, "\xFE\xFF") == 0) {
        pError.Text = pName + " is saved as UTF-16: save it as UTF-8 (or ANSI) and start again";
        return std::nullopt;
    }
    TIniFile ini;
    // Added first, so the nameless section has position 0, where the variable section starts.
    ini.SectionNamed("", 0); // keys before the first section's line
    size_t section = 0;
    // A line ends at LF, CR LF or a CR alone (an old Mac editor's files).
    for (int line = 1; at <= pText.size(); ++line) {
        size_t end = pText.find_first_of("\r\n", at);
        if (end == std::string::npos) end = pText.size();
        const std::string text = pText.substr(at, end - at);
        // At the end of the text this steps one past the size and ends the loop. CR LF counts as
        // one line end; taken as two, it would double the line numbers in errors.
        at = end + (pText.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (text.find('\0') != std::string::npos)
            return fail(line, "holds a NUL byte; this is no settings file");
        const std::string trimmed = Trimmed(text);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            if (close == std::string::npos)
                return fail(line, "\"" + trimmed + "\" has no ] to end the section's name");
            const std::string name = Trimmed(trimmed.substr(1, close - 1));
            // Position 0 is let through because the nameless section was made above, not read from
            // a line. Names are compared in lower case, so [Aim] and [AIM] are the same section
            // given twice.
            if (const auto seen = ini.FSectionIndex.find(LowerCase(name));
                seen != ini.FSectionIndex.end() && seen->second != 0)
                return fail(line, "[" + name + "] stands here and on line " +
                                      std::to_string(ini.FSections[seen->second].Line) +
                                      " too; keep one, with all its keys");
            ini.SectionNamed(name, line);
            section = ini.FSectionIndex.at(LowerCase(name));
            continue;
        }
        const size_t equals = trimmed.find('=');
        // The line is already trimmed, so an equals sign at 0 means that the key is empty.
        if (equals == std::string::npos || equals == 0)
            return fail(line, "\"" + trimmed + "\" is neither a [section] nor a key=value line");
        const std::string key = Trimmed(trimmed.substr(0, equals));
        const std::string value = Trimmed(WithoutComment(trimmed.substr(equals + 1)));
        // This reference holds for the push below because no section is added in between.
        TSection& s = ini.FSections[section];
        const auto [known, added] = ini.FKeyIndex.try_emplace({section, LowerCase(key)}, s.Entries.size());
        if (!added)
            return fail(line, key + "= stands here and on line " +
                                  std::to_string(s.Entries[known->second].Line) +
                                  (s.Name.empty() ? std::string() : " in [" + s.Name + "]") +
                                  "; which of the two values is meant cannot be known: keep one");
        s.Entries.push_back({key, value, line});
    }
    return ini;
}

// Text with any error gives an empty file, not the lines before the error.
TIniFile TIniFile::FromText(const std::string& pText) {
    TReadError ignored;
    return Parse(pText, "", ignored).value_or(TIniFile());
}

#ifdef _WIN32

std::optional<TIniFile> TIniFile::Read(const std::string& pPath, TReadError& pError) {
    const std::wstring file = Wide(pPath);
    const auto fail = [&](DWORD pCode) {
        pError.Missing = pCode == ERROR_FILE_NOT_FOUND || pCode == ERROR_PATH_NOT_FOUND;
        pError.Text = "cannot read " + pPath + ": " + std::system_category().message(static_cast<int>(pCode));
        return std::nullopt;
    };
    // Asked before opening so that a folder gets a message of its own rather than the system's
    // error for a failed open.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        pError.Text = "cannot read " + pPath + ": it is a folder, not a settings file";
        return std::nullopt;
    }
    // Sharing for writing lets the open succeed while another program, such as an editor, has the
    // file open for writing.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    std::string text;
    char buf[8192];
    DWORD n = 0;
    BOOL ok;
    // A successful read of 0 bytes is the end of the file; a failed read ends the loop too, and ok
    // tells the two apart.
    while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0)
        text.append(buf, n);
    // Taken before CloseHandle, which may change the thread's last error.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (error) return fail(error);
    return Parse(text, pPath, pError);
}

#else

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
    // Opening a folder read-only succeeds on POSIX, so it is found here and reported as EISDIR.
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    char buf[8192];
    // A read interrupted by a signal (EINTR) is simply tried again; any other failure is kept in
    // error, which ends the loop. The file is closed either way.
    for (long n; !error && (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            error = errno;
    }
    close(fd);
    if (error) return fail(error);
    return Parse(text, pPath, pError);
}

#endif

} // namespace vx

// The settings file as sections of keys and values. Names are matched without regard to case,
// and a key written twice reads as both values joined by a line feed, as the INI readers the
// format comes from do (so such a number reads as no number).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx {

class TIniFile {
public:
    struct TEntry {
        std::string Key, Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };

    // Why a file could not be read, naming it; empty when it was read.
    struct TReadError {
        bool Missing = false; // there is no such file (rather than one that cannot be read)
        std::string Text;
    };

    // Reads the file at pPath (UTF-8). Windows reads it with its own INI functions.
    static std::optional<TIniFile> Read(const std::string& pPath, TReadError& pError);
#ifndef _WIN32
    static TIniFile FromText(const std::string& pText);
#endif

    // The value of pKey in pSection, trimmed; nothing when the file has no such key.
    std::optional<std::string> Get(const std::string& pSection, const std::string& pKey) const;
    const std::vector<TSection>& Sections() const {
        return FSections;
    }
    const TSection* Section(const std::string& pName) const;
    // Adds or replaces a key (a file made in memory: a profile's keys under their own sections).
    void Set(const std::string& pSection, const std::string& pKey, const std::string& pValue);

private:
    TSection& SectionNamed(const std::string& pName);
    void Add(const std::string& pSection, const std::string& pKey, const std::string& pValue);

    std::vector<TSection> FSections;
};

} // namespace vx

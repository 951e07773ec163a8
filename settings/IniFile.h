// The settings file as sections of keys and values, read the same way on every system. Names are
// matched without regard to case; a line may be of any length. A key given twice in one section,
// or a section given twice, is an error that names both lines: which of two values was meant
// cannot be known.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx {

class TIniFile {
public:
    struct TEntry {
        std::string Key, Value;
        int Line = 0; // where it stands in the file, from 1; 0 for a key set in memory
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
        int Line = 0;
    };

    // Why a file could not be read, naming it (and the line); empty when it was read.
    struct TReadError {
        bool Missing = false; // there is no such file (rather than one that cannot be read)
        std::string Text;
    };

    // Reads the file at pPath (UTF-8).
    static std::optional<TIniFile> Read(const std::string& pPath, TReadError& pError);
    // The text of a file: "[section]" lines, "key=value" lines, and comments, on lines of their
    // own after ';' or '#', or after a value behind a blank and ';'. Any other line is an error, as
    // is a NUL byte. pName names the file in the errors.
    static std::optional<TIniFile> Parse(const std::string& pText, const std::string& pName,
                                         TReadError& pError);
    // The same where errors do not matter (texts made in code).
    static TIniFile FromText(const std::string& pText);

    // The value of pKey in pSection, trimmed; nothing when the file has no such key.
    std::optional<std::string> Get(const std::string& pSection, const std::string& pKey) const;
    // In the order of the file.
    const std::vector<TSection>& Sections() const { return FSections; }
    const TSection* Section(const std::string& pName) const;
    // Adds or replaces a key (a file made in memory: a profile's keys under their own sections).
    void Set(const std::string& pSection, const std::string& pKey, const std::string& pValue);

private:
    TSection& SectionNamed(const std::string& pName, int pLine);

    std::vector<TSection> FSections;
    // Lower-case names to their places, so that a file of many keys reads in linear time.
    std::map<std::string, size_t> FSectionIndex;
    std::map<std::pair<size_t, std::string>, size_t> FKeyIndex;
};

} // namespace vx

// The headsets the player allowed to play, remembered in the user's configuration folder: a
// headset page by the token it was given (only the token's SHA-256 is kept), any other client by
// its address. The program alone writes the file, whole (a new file renamed over the old); one that
// does not read is set aside and never lets anyone in.
#pragma once

#include <string>
#include <vector>

namespace vx::net {

struct TAllowedHeadset {
    enum class TBy { Token, Address };
    TBy By = TBy::Address;
    std::string Key;  // the token's SHA-256 in hex, or the address
    std::string When; // "2027-01-04 12:00 UTC"
    std::string Name; // what the player was shown: "headset page at 192.168.1.50"
    bool operator==(const TAllowedHeadset&) const = default;
};

class TAllowedList {
public:
    // pFile "" keeps the list in memory only.
    explicit TAllowedList(std::string pFile = {}) : FFile(std::move(pFile)) {}

    // Reads the file (none yet is an empty list). Returns what the log is to say: a file that does
    // not read is renamed to <file>.damaged, and the list is empty.
    std::vector<std::string> Load();

    bool HasToken(const std::string& pToken) const;
    bool HasAddress(const std::string& pAddress) const;
    // Adds and writes the file; false (and pError) where it cannot be written: the entry still
    // holds until the program ends.
    bool Add(TAllowedHeadset pEntry, std::string& pError);
    // Removes entry pIndex (as Entries() lists them) and writes the file.
    bool Remove(size_t pIndex, std::string& pError);
    const std::vector<TAllowedHeadset>& Entries() const { return FEntries; }
    const std::string& File() const { return FFile; }

    // A new token: 32 random bytes, URL-safe Base64.
    static std::string NewToken();
    static std::string TokenKey(const std::string& pToken);
    // Six random digits, for the player to tell two asking headsets apart.
    static std::string NewCode();
    // The entries as the file holds them, and back; nothing for a text with a line that is no entry.
    static std::string Text(const std::vector<TAllowedHeadset>& pEntries);
    static bool Parse(const std::string& pText, std::vector<TAllowedHeadset>& pEntries, std::string& pWhy);

private:
    bool Save(std::string& pError) const;

    std::string FFile;
    std::vector<TAllowedHeadset> FEntries;
};

} // namespace vx::net

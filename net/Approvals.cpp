/*
 * Keeps the list of allowed headsets in memory and mirrors it to a text file. Load replaces the
 * entries with what Parse accepts; Add and Remove change memory first and then rewrite the file
 * through Save and Text. Tokens are stored and looked up as their SHA-256, addresses as text in
 * one spelling. The class takes no lock, so threads sharing a list have to serialize their calls.
 */
#include "Approvals.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "KeptFile.h"
#include "TcpServer.h"
#include "WebSocketHandshake.h"

namespace vx::net {

namespace {

constexpr const char* kHeader =
    "# The headsets allowed to play, as VexlaronServer keeps them: written by the program whole,\n"
    "# read at its start. Remove one on the program's page or its overlay.\n";

void RandomBytes(unsigned char* pBytes, int pCount) {
    if (RAND_bytes(pBytes, pCount) != 1) throw std::runtime_error("no random bytes from OpenSSL");
}

// Capitals are refused because TokenKey writes lower case and keys are compared as text: an entry
// in capitals could match no token.
bool IsHex64(const std::string& pText) {
    return pText.size() == 64 && std::all_of(pText.begin(), pText.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::string TAllowedList::NewToken() {
    unsigned char bytes[32];
    RandomBytes(bytes, sizeof bytes);
    std::string token = Base64Encode(bytes, sizeof bytes);
    // URL-safe, for the page's address.
    std::replace(token.begin(), token.end(), '+', '-');
    std::replace(token.begin(), token.end(), '/', '_');
    // 32 bytes make 44 Base64 characters, the last one '=' padding; without it the token is 43
    // characters long.
    token.erase(token.find_last_not_of('=') + 1);
    return token;
}

std::string TAllowedList::TokenKey(const std::string& pToken) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(pToken.data(), pToken.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string TAllowedList::NewCode() {
    // Below the largest multiple of a million, so every code is as likely as another.
    for (;;) {
        unsigned char bytes[4];
        RandomBytes(bytes, sizeof bytes);
        const uint32_t n =
            (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
        // 4294 whole millions fit in 32 bits; the 967296 values above them are drawn again, or
        // codes 000000 to 967295 would come up slightly more often.
        if (n >= 4294000000u) continue;
        char code[8];
        // Leading zeros stay: n = 1234000042 gives 000042.
        std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(n % 1000000));
        return code;
    }
}

std::string TAllowedList::Text(const std::vector<TAllowedHeadset>& pEntries) {
    std::string text = kHeader;
    for (const TAllowedHeadset& e : pEntries)
        text += std::string(e.By == TAllowedHeadset::TBy::Token ? "token " : "address ") + e.Key + " " +
                e.When + " | " + e.Name + "\n";
    return text;
}

// "token <64 hex> <when> | <name>" or "address <IPv4 or IPv6> <when> | <name>", comments and blank
// lines between them.
bool TAllowedList::Parse(const std::string& pText, std::vector<TAllowedHeadset>& pEntries,
                         std::string& pWhy) {
    pEntries.clear();
    size_t at = 0, number = 0;
    while (at < pText.size()) {
        size_t end = pText.find('\n', at);
        if (end == std::string::npos) end = pText.size();
        std::string line = pText.substr(at, end - at);
        at = end + 1;
        // Comments and blank lines count too, so that the number in pWhy is the line's place in
        // the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t bar = line.find(" | ");
        const size_t space = line.find(' ');
        const size_t second = space == std::string::npos ? space : line.find(' ', space + 1);
        TAllowedHeadset e;
        const std::string kind = line.substr(0, space);
        e.By = kind == "token" ? TAllowedHeadset::TBy::Token : TAllowedHeadset::TBy::Address;
        // second < bar refuses a line without a time: there the second space is the bar's own.
        bool ok = bar != std::string::npos && second != std::string::npos && second < bar &&
                  (kind == "token" || kind == "address");
        if (ok) {
            e.Key = line.substr(space + 1, second - space - 1);
            e.When = line.substr(second + 1, bar - second - 1);
            e.Name = line.substr(bar + 3);
            sockaddr_storage address;
            ok = e.By == TAllowedHeadset::TBy::Token ? IsHex64(e.Key) : ParseAddress(e.Key, 0, address);
            if (ok && e.By == TAllowedHeadset::TBy::Address) e.Key = HostText(address); // one spelling
        }
        // One bad line empties the whole list, so no part of a damaged file lets anyone in.
        if (!ok) {
            pWhy = "line " + std::to_string(number) + " is no allowed headset";
            pEntries.clear();
            return false;
        }
        pEntries.push_back(std::move(e));
    }
    return true;
}

std::vector<std::string> TAllowedList::Load() {
    FEntries.clear();
    if (FFile.empty()) return {};
    std::string text;
    if (!ReadWholeFile(FFile, text)) {
        // A file that is not there is a normal first start and says nothing; one that exists but
        // cannot be read gets a warning and stays where it is.
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(std::u8string(FFile.begin(), FFile.end())), ec))
            return {};
        return {"Warning: " + FFile +
                " cannot be read: no headset is allowed until the player allows it again"};
    }
    std::string why;
    if (Parse(text, FEntries, why)) return {};
    std::error_code ec;
    // The name is taken as UTF-8; going through u8string keeps it so on Windows, where a plain
    // char path is read in the system's code page.
    const std::u8string file(FFile.begin(), FFile.end());
    std::filesystem::rename(std::filesystem::path(file), std::filesystem::path(file + u8".damaged"), ec);
    return {"Warning: " + FFile + " does not read (" + why + "); it was set aside as " + FFile +
            ".damaged, and no headset is allowed until the player allows it again"};
}

bool TAllowedList::HasToken(const std::string& pToken) const {
    if (pToken.empty()) return false;
    const std::string key = TokenKey(pToken);
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TAllowedHeadset& e) {
        return e.By == TAllowedHeadset::TBy::Token && e.Key == key;
    });
}

// Compares text exactly, so pAddress must be spelled as HostText spells it: another form of the
// same IPv6 address is not found.
bool TAllowedList::HasAddress(const std::string& pAddress) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [&](const TAllowedHeadset& e) {
        return e.By == TAllowedHeadset::TBy::Address && e.Key == pAddress;
    });
}

bool TAllowedList::Add(TAllowedHeadset pEntry, std::string& pError) {
    FEntries.push_back(std::move(pEntry));
    return Save(pError);
}

bool TAllowedList::Remove(size_t pIndex, std::string& pError) {
    if (pIndex >= FEntries.size()) return true;
    FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(pIndex));
    return Save(pError);
}

bool TAllowedList::Save(std::string& pError) const {
    if (FFile.empty()) return true;
    // Folder and file errors arrive as exceptions and become false and pError here; the entries in
    // memory stay as they are.
    try {
        const std::filesystem::path file(std::u8string(FFile.begin(), FFile.end()));
        std::filesystem::create_directories(file.parent_path());
        WriteWholeFile(FFile, Text(FEntries), true);
        return true;
    } catch (const std::exception& e) {
        pError = e.what();
        return false;
    }
}

} // namespace vx::net

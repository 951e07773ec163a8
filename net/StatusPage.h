// The page a plain "GET /" gets: whether the headset's network reaches this machine, and what to
// type into the headset. Nothing on it is secret and nothing on it changes a setting; it loads
// nothing from anywhere.
#pragma once

#include <string>
#include <vector>

namespace vx::net {

struct TStatus {
    std::string Machine;           // this machine's name
    std::vector<std::string> Urls; // the ws:// addresses to type into the headset
    int Clients = 0;               // connected headsets (completed handshakes)
    int Guns = 1;
    bool Headsets = false;              // Players = headsets: each headset has a gun
    std::vector<std::string> GunPlayer; // [gun - 1]: the address that has it ("" free), Headsets only
    std::string Profile;                // "" for the base settings
};

std::string StatusPage(const TStatus& pStatus);

// "&", "<", ">", quotes and control bytes made safe inside HTML text and attributes.
std::string EscapeHtml(const std::string& pText);

} // namespace vx::net

// The headset page's scripts, built into the program (cmake/EmbedFiles.cmake writes them from
// web/): nothing is read from beside the program, and nothing is fetched from elsewhere.
#pragma once

#include <span>
#include <string_view>

namespace vx::net {

struct TWebFile {
    std::string_view Path; // as the page asks for it: "/js/main.js"
    std::string_view ContentType;
    std::string_view Body;
};

std::span<const TWebFile> WebFiles();

} // namespace vx::net

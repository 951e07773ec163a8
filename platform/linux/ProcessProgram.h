// The program a process runs, as the foreground seam names it.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

// The file /proc/<pid>/exe names; for a Windows program under Wine, the Windows program Wine's
// loader was given ("C:\\Games\\demul.exe"), the program a player knows. "" for a process that is
// gone or not this user's to read.
std::string ProcessProgram(uint32_t pPid);

} // namespace vx

/*
 * Names a process's program from its /proc entry, preferring the first command-line argument when
 * the executable is Wine's.
 */
#include "ProcessProgram.h"

#include <filesystem>
#include <fstream>

namespace vx {

std::string ProcessProgram(uint32_t pPid) {
    const std::string proc = "/proc/" + std::to_string(pPid);
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
    if (ec) return {};
    if (exe.filename().string().rfind("wine", 0) == 0) {
        std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
        std::string first;
        // A NUL ends each argument in cmdline; an empty first one falls back to the loader's path.
        if (std::getline(cmdline, first, '\0') && !first.empty()) return first;
    }
    return exe.string();
}

} // namespace vx

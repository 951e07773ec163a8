/*
 * Reads a file into a string, and replaces a file by way of a temporary one beside it.
 * WriteWholeFile fills the temporary file first and only then renames it over the target, so a
 * failed write leaves the old content in place.
 */
#include "KeptFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx::net {

namespace {

std::filesystem::path PathOf(const std::string& pUtf8) {
    // The char8_t string makes the library take the bytes as UTF-8; a plain std::string would be
    // read in the system's narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(pUtf8.begin(), pUtf8.end()));
}

} // namespace

bool ReadWholeFile(const std::string& pPath, std::string& pText) {
    std::ifstream in(PathOf(pPath), std::ios::binary);
    if (!in) return false;
    pText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void WriteWholeFile(const std::string& pPath, const std::string& pText, bool pPrivate) {
    // A name of its own: two copies writing at once do not write into one file.
    const std::string partText = pPath + "." + std::to_string(std::random_device{}()) + ".part";
    const std::filesystem::path part = PathOf(partText);
#ifdef _WIN32
    // The user's own folder under %APPDATA% is the user's alone already.
    (void)pPrivate;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << pText;
        if (!out.flush()) throw std::runtime_error("cannot write " + partText);
    }
#else
    // The mode is set as the file is created, so a secret is not readable by others even while it
    // is written, and the rename carries the mode to the target.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, pPrivate ? 0600 : 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + partText);
    size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    while (done < pText.size()) {
        const ssize_t n = ::write(fd, pText.data() + done, pText.size() - done);
        if (n <= 0) {
            // Kept first, since close and unlink may change errno.
            const int err = errno;
            ::close(fd);
            ::unlink(part.c_str());
            throw std::system_error(err, std::generic_category(), "cannot write " + partText);
        }
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
#endif
    std::error_code ec;
    std::filesystem::rename(part, PathOf(pPath), ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw std::runtime_error("cannot write " + pPath);
    }
}

} // namespace vx::net

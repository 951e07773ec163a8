/*
 * Opens or creates a file named after the instance and takes an exclusive flock on it without
 * waiting, so the lock, not the file's presence, shows that another instance runs.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "SingleInstance.h"

namespace vx {

namespace {

// Owns the descriptor; closing it releases the lock, while the file itself stays behind.
class TLockFile final : public TSingleInstance {
public:
    explicit TLockFile(int pFd) : FFd(pFd) {}
    ~TLockFile() override { close(FFd); }

private:
    int FFd;
};

std::string LockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

} // namespace

TSingleInstance::TResult TSingleInstance::Acquire(const std::string& pName,
                                                  std::unique_ptr<TSingleInstance>& pLock,
                                                  std::string& pError) {
    const std::string path = LockFolder() + "/" + pName;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding
    // the lock on.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        pError = path + ": " + std::strerror(errno);
        return TResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return TResult::AlreadyRunning;
        pError = path + ": " + std::strerror(err);
        return TResult::Failed;
    }
    pLock = std::make_unique<TLockFile>(fd);
    return TResult::Acquired;
}

} // namespace vx

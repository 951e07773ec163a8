/*
 * Starts a program with fork and exec, its standard output joined to a pipe, and reads that pipe
 * under a deadline. Bytes read go both to FBuffer, from which ReadLine cuts whole lines, and to
 * FTranscript. FExit is set once the child has been reaped; from then on Signal and the destructor
 * leave the pid alone, as the system may reuse it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vx::test {

TChildProcess::TChildProcess(const std::vector<std::string>& pArgv, const std::vector<std::string>& pEnv,
                             const std::string& pWorkDir) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), pEnv.begin(), pEnv.end());
    // These pointers borrow the strings' storage, so env must not change once envp is filled. Both
    // are built before fork, because the child of a threaded process should not allocate.
    std::vector<char*> argv, envp;
    for (const auto& a : pArgv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        if (!pWorkDir.empty() && chdir(pWorkDir.c_str()) != 0) _exit(126);
        // A process group of its own lets the destructor kill whatever the child starts as well.
        setpgid(0, 0);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // With this write end left open, read would never report end of file after the child exits.
    close(pipeFd[1]);
    FOut = pipeFd[0];
}

TChildProcess::~TChildProcess() {
    if (!FExit && FPid > 0) {
        kill(-FPid, SIGKILL);
        // Reaches the child even when it has not yet got to setpgid and the group does not exist.
        kill(FPid, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
    if (FOut >= 0) close(FOut);
}

std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds pTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    for (;;) {
        if (const size_t nl = FBuffer.find('\n'); nl != std::string::npos) {
            std::string line = FBuffer.substr(0, nl);
            FBuffer.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || FOut < 0) return std::nullopt;
        pollfd p{FOut, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(FOut, buf, sizeof buf);
        if (n <= 0) {
            close(FOut);
            FOut = -1;
            if (FBuffer.empty()) return std::nullopt;
            // Ends a last line that came without a newline: "abc" before end of file is returned
            // as "abc", and the next call returns nothing.
            FBuffer.push_back('\n');
            continue;
        }
        FBuffer.append(buf, static_cast<size_t>(n));
        FTranscript.append(buf, static_cast<size_t>(n));
    }
}

bool TChildProcess::WaitForLine(const std::string& pLine, std::chrono::milliseconds pTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Passing on the time left keeps the whole search within pTimeout; lines that do not match
        // are consumed.
        const auto line = ReadLine(left);
        if (!line) return false;
        if (*line == pLine) return true;
    }
}

std::optional<int> TChildProcess::Wait(std::chrono::milliseconds pTimeout) {
    if (FExit) return FExit;
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            // Death by signal is told as shells do it: SIGKILL, 9, gives 137.
            FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FExit;
        }
        if (r < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TChildProcess::Signal(int pSignal) {
    if (!FExit && FPid > 0) kill(FPid, pSignal);
}

} // namespace vx::test

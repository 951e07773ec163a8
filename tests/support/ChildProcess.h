// A program the test starts, with its standard output read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vx::test {

class TChildProcess {
public:
    // pEnv entries ("NAME=value") are added to the test's own environment.
    explicit TChildProcess(const std::vector<std::string>& pArgv, const std::vector<std::string>& pEnv = {},
                           const std::string& pWorkDir = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The next line of standard output (standard error goes to the test's own), or nothing when
    // the program closed it or the time ran out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds pTimeout = std::chrono::seconds(10));
    // Reads lines until one equals pLine; returns whether it came.
    bool WaitForLine(const std::string& pLine, std::chrono::milliseconds pTimeout = std::chrono::seconds(10));
    // The exit code, or nothing when the program is still running after pTimeout.
    std::optional<int> Wait(std::chrono::milliseconds pTimeout = std::chrono::seconds(10));
    void Signal(int pSignal);
    pid_t Pid() const { return FPid; }
    // Everything read so far, for failure messages.
    const std::string& Transcript() const { return FTranscript; }

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FBuffer;
    std::string FTranscript;
    std::optional<int> FExit;
};

} // namespace vx::test

#include "WaitUntil.h"

// The options both programs take before the argument-count rules of start-up: --help, --version,
// --settings FILE and --profile NAME. Everything else is left as it came and counted as before.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx {

struct TCommandLine {
    bool Help = false;
    bool Version = false;
    std::string SettingsFile;       // from --settings, "" when not given
    std::string Profile;            // from --profile, "" when not given
    std::vector<std::string> Other; // the arguments that are not ours, in order
    std::string Error;              // an unknown option, or --settings without a file
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

// "usage: NAME [--settings FILE] [--help] [--version]"
std::string UsageLine(const std::string& pProgram);
// The help text: the options, and where the settings file is looked for.
std::string HelpText(const std::string& pProgram, const std::string& pSettingsPlaces);

// What both programs do with the line before anything else: a usage error (standard error, 2),
// --help or --version (standard output, 0). Returns the exit code when the program ends here.
std::optional<int> AnswerCommandLine(const TCommandLine& pLine, const std::string& pProgram,
                                     const std::string& pSettingsPlaces);

} // namespace vx

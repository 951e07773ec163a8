/*
 * Turns the program's arguments into a TCommandLine and answers the options that end the run at
 * once. ParseCommandLine prints nothing: it records what it finds and stops at the first usage
 * error. AnswerCommandLine takes that result, prints, and returns an exit code, or nullopt when
 * start-up should go on.
 */
#include "CommandLine.h"

#include <cstdio>
#include <string_view>

#include "Version.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "WideText.h"
#endif

namespace vx {

namespace {

// The arguments as UTF-8. Windows hands main its arguments in the ANSI code page, which cannot
// hold every file name; the wide command line can.
std::vector<std::string> Arguments(int argc, const char* const* argv) {
#ifdef _WIN32
    int count = 0;
    // A null result falls through to main's own argv. The strings are copied before LocalFree,
    // which releases the whole array in one call.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i)
            args.push_back(Utf8(wide[i]));
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine line;
    const std::vector<std::string> args = Arguments(argc, argv);
    // The list from Windows need not have main's count, so the loop's bounds follow the list.
    argc = static_cast<int>(args.size());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help") {
            line.Help = true;
        } else if (arg == "--version") {
            line.Version = true;
        } else if (arg == "--settings") {
            if (i + 1 >= argc) {
                line.Error = "--settings needs a file";
                break;
            }
            // The next argument is taken whatever it looks like: --settings --help names a file
            // "--help". A repeated option overwrites the earlier value.
            line.SettingsFile = args[++i];
        } else if (arg.rfind("--settings=", 0) == 0) {
            // 11 is the length of "--settings=", so --settings=a.ini yields a.ini; nothing after
            // the sign yields "", the same as not given.
            line.SettingsFile = arg.substr(11);
        } else if (arg == "--profile") {
            if (i + 1 >= argc) {
                line.Error = "--profile needs a profile's name";
                break;
            }
            line.Profile = args[++i];
        } else if (arg.rfind("--profile=", 0) == 0) {
            line.Profile = arg.substr(10);
        } else if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            line.Error = "unknown option " + std::string(arg);
            break;
        } else {
            // A bare "--" and single-dash arguments such as -x land here too, not among the
            // errors.
            line.Other.emplace_back(arg);
        }
    }
    return line;
}

std::string UsageLine(const std::string& pProgram) {
    return "usage: " + pProgram + " [--settings FILE] [--profile NAME] [--help] [--version]";
}

std::string HelpText(const std::string& pProgram, const std::string& pSettingsPlaces) {
    return UsageLine(pProgram) +
           "\n\n"
           "Turns a VR controller into a light gun: aim and buttons arrive over WebSocket and move\n"
           "the pointer, press keys and mouse buttons, or feed a virtual joystick.\n\n"
           "  --settings FILE  read the settings from FILE\n"
           "  --profile NAME   apply the settings profile NAME ([PROFILE NAME]) for the whole run\n"
           "  --help           print this text and end\n"
           "  --version        print the version and end\n\n"
           "Settings file, the first that exists:\n" +
           pSettingsPlaces;
}

std::optional<int> AnswerCommandLine(const TCommandLine& pLine, const std::string& pProgram,
                                     const std::string& pSettingsPlaces) {
    // Errors go first: --help --bogus ends with 2 and the usage line, without the help text.
    if (!pLine.Error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s\n", pProgram.c_str(), pLine.Error.c_str(),
                     UsageLine(pProgram).c_str());
        return 2;
    }
    if (pLine.Help) {
        std::printf("%s", HelpText(pProgram, pSettingsPlaces).c_str());
        return 0;
    }
    if (pLine.Version) {
        std::printf("%s %s\n", pProgram.c_str(), kVersion);
        return 0;
    }
    return std::nullopt;
}

} // namespace vx

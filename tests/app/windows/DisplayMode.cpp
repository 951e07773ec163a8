// Changes the primary monitor's resolution as a game or the system's settings would, for the tests
// of the program hearing of it under Wine:
//   display_mode.exe WIDTH HEIGHT
// prints "changed" when the system took the mode, else what it answered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: display_mode.exe WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG answer = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (answer != DISP_CHANGE_SUCCESSFUL) {
        std::printf("refused %ld\n", answer);
        return 1;
    }
    std::printf("changed\n");
    return 0;
}

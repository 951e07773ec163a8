// Writes the default settings file from the settings table: make_settings_file FILE
#include <cstdio>
#include <fstream>

#include "DefaultSettingsFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_settings_file FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << vx::DefaultSettingsText();
    return out.flush() ? 0 : 1;
}

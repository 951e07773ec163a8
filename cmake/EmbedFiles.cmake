# Writes a C++ source that holds files as byte arrays, for the program to serve from memory:
#   cmake -DOUTPUT=web_files.cpp -DROOT=web -DFILES=main.js,geometry.js -DPREFIX=/js/ -P EmbedFiles.cmake
# Each file is served at PREFIX plus its name, with the content type of its extension.
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS FILES)
    file(READ "${ROOT}/${name}" bytes HEX)
    string(LENGTH "${bytes}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    if(name MATCHES "\\.js$")
        set(type "text/javascript; charset=utf-8")
    elseif(name MATCHES "\\.css$")
        set(type "text/css; charset=utf-8")
    else()
        message(FATAL_ERROR "no content type for ${name}")
    endif()
    string(APPEND arrays "const unsigned char kFile${index}[${size}] = {${bytes}};\n")
    string(APPEND rows "    {\"${PREFIX}${name}\", \"${type}\", {reinterpret_cast<const char*>(kFile${index}), ${size}}},\n")
    math(EXPR index "${index} + 1")
endforeach()
set(text "// Written by cmake/EmbedFiles.cmake from the files of ${ROOT}; not to be edited.
#include \"WebFiles.h\"

#include <array>

namespace vx::net {

namespace {
${arrays}
const std::array<TWebFile, ${index}> kFiles = {{
${rows}}};
} // namespace

std::span<const TWebFile> WebFiles() {
    return kFiles;
}

} // namespace vx::net
")
# Unchanged files are not written again, so nothing is built again for them.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")

# The Windows packages, made from the build with `cmake --build build-windows --target
# windows_packages` into packages/: the portable zip VexlaronServer-<version>-win64.zip (both
# programs, the pictures, the default settings, the README and the licences of what is linked
# in) and the installer VexlaronServer-<version>-setup.exe (NSIS), both from the same staged files.
set(VX_PACKAGES ${CMAKE_BINARY_DIR}/packages)
set(VX_ZIP_NAME VexlaronServer-${PROJECT_VERSION}-win64)
set(VX_STAGE ${VX_PACKAGES}/${VX_ZIP_NAME})
set(VX_SETUP ${VX_PACKAGES}/VexlaronServer-${PROJECT_VERSION}-setup.exe)
set(VX_ICON ${CMAKE_CURRENT_SOURCE_DIR}/icons/vexlaron-server.ico)
set(VX_DOCS ${CMAKE_CURRENT_BINARY_DIR}/windows-docs)

# Text files with Windows line ends, for every editor a player may open them with.
# The player's guide, not the developers' README.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt.in ${VX_DOCS}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${VX_DOCS}/LICENSES/VexlaronServer.txt @ONLY NEWLINE_STYLE CRLF)
# What is linked into the programs: the mingw-w64 runtime and winpthreads, GCC's runtime libraries.
foreach(licence "mingw-w64-x86-64-dev:mingw-w64-runtime" "gcc-mingw-w64-base:gcc-runtime-libraries")
    string(REPLACE ":" ";" parts ${licence})
    list(GET parts 0 package)
    list(GET parts 1 name)
    if(NOT EXISTS /usr/share/doc/${package}/copyright)
        message(FATAL_ERROR "The licence of ${package} (/usr/share/doc/${package}/copyright) is missing")
    endif()
    configure_file(/usr/share/doc/${package}/copyright ${VX_DOCS}/LICENSES/${name}.txt COPYONLY)
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/VexlaronServer.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/VexlaronServer.nsi @ONLY)

find_program(VX_MAKENSIS makensis)
if(NOT VX_MAKENSIS)
    message(WARNING "makensis (Debian's nsis package) was not found: windows_packages will fail at the installer")
    set(VX_MAKENSIS ${CMAKE_COMMAND} -E false)
endif()
add_custom_target(windows_packages
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VX_STAGE} ${VX_STAGE}.zip ${VX_SETUP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_STAGE}/media
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VexlaronServer> $<TARGET_FILE:VexlaronHeadless> ${VX_STAGE}
    COMMAND ${CMAKE_STRIP} ${VX_STAGE}/VexlaronServer.exe ${VX_STAGE}/VexlaronHeadless.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/media/target_black.png
            ${PROJECT_SOURCE_DIR}/media/target_red.png ${VX_STAGE}/media
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VX_DOCS} ${VX_STAGE}
    COMMAND ${CMAKE_COMMAND} -DFROM=${VX_DEFAULT_SETTINGS} -DTO=${VX_STAGE}/Ostrivalen.ini
            -P ${PROJECT_SOURCE_DIR}/cmake/CopyWithWindowsLineEnds.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${VX_PACKAGES} ${CMAKE_COMMAND} -E tar cf ${VX_ZIP_NAME}.zip --format=zip
            ${VX_ZIP_NAME}
    COMMAND ${VX_MAKENSIS} -V2 ${CMAKE_CURRENT_BINARY_DIR}/VexlaronServer.nsi
    DEPENDS VexlaronServer VexlaronHeadless default_settings
    COMMENT "Windows packages: ${VX_ZIP_NAME}.zip and the installer"
    VERBATIM)

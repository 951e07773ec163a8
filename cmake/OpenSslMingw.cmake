# OpenSSL for a mingw-w64 cross build: Debian's own source, fetched through the build machine's
# package sources and built as static libraries by tools/openssl-mingw.sh, once per build folder
# (kept in it as openssl/). Nothing of it is kept in the repository.
set(VX_OPENSSL_DIR ${CMAKE_BINARY_DIR}/openssl)
set(VX_OPENSSL_LIBS ${VX_OPENSSL_DIR}/lib/libssl.a ${VX_OPENSSL_DIR}/lib/libcrypto.a)
file(MAKE_DIRECTORY ${VX_OPENSSL_DIR}/include)
add_custom_command(OUTPUT ${VX_OPENSSL_LIBS}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/openssl-mingw.sh ${VX_OPENSSL_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/openssl-mingw.sh
    COMMENT "Building OpenSSL from Debian's source for mingw-w64 (once per build folder)"
    USES_TERMINAL)
add_custom_target(openssl_mingw DEPENDS ${VX_OPENSSL_LIBS})

add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION ${VX_OPENSSL_DIR}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${VX_OPENSSL_DIR}/include
    # What libcrypto asks of Windows: sockets, the certificate store, the desktop (its entropy
    # and message boxes), the registry and the CNG random generator.
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32;bcrypt")
add_dependencies(OpenSSL::Crypto openssl_mingw)
add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::SSL PROPERTIES
    IMPORTED_LOCATION ${VX_OPENSSL_DIR}/lib/libssl.a
    INTERFACE_INCLUDE_DIRECTORIES ${VX_OPENSSL_DIR}/include
    INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
add_dependencies(OpenSSL::SSL openssl_mingw)

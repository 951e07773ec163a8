/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures the result, the second
 * fills a string of exactly that length. Lengths are passed explicitly, so no terminator is needed
 * or counted.
 */
#include "WideText.h"

#include <windows.h>

namespace vx {

std::wstring Wide(const std::string& pUtf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, pUtf8.data(), static_cast<int>(pUtf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pUtf8.data(), static_cast<int>(pUtf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t* pText, int pSize) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, pText, pSize, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, pText, pSize, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace vx

// Windows' wide text and the UTF-8 the rest of the program speaks.
#pragma once

#include <string>

namespace vx {

std::wstring Wide(const std::string& pUtf8);
std::string Utf8(const wchar_t* pText, int pSize);
inline std::string Utf8(const std::wstring& pText) {
    return Utf8(pText.data(), static_cast<int>(pText.size()));
}

} // namespace vx

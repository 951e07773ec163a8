// Reads another program's window as the system sees it, for the tests that run the overlay under
// Wine: the top-level window titled argv[1] (its place, styles and owner), then each child
// control, one a line: id, class, visibility, place in the window's client area, and text.
//   window_controls.exe VexlaronMain
// Exit 1 when no such window exists.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* pText) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, pText, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, pText, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// The text with its line breaks written as \n, so that each control stays on one line.
std::string Text(HWND pWindow) {
    wchar_t text[8192] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(pWindow, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &got);
    std::string out;
    for (const char c : Utf8(text)) {
        if (c == '\r') continue;
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

BOOL CALLBACK Child(HWND pChild, LPARAM pParent) {
    if (GetParent(pChild) != reinterpret_cast<HWND>(pParent)) return TRUE;
    wchar_t kind[64] = {};
    GetClassNameW(pChild, kind, 64);
    RECT r;
    GetWindowRect(pChild, &r);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(pParent), reinterpret_cast<POINT*>(&r), 2);
    std::string text = Text(pChild), state;
    if (_wcsicmp(kind, L"Button") == 0 && SendMessageW(pChild, BM_GETCHECK, 0, 0) == BST_CHECKED)
        state = " checked";
    if (_wcsicmp(kind, L"ListBox") == 0) { // its items, the selected one in brackets
        const LRESULT selected = SendMessageW(pChild, LB_GETCURSEL, 0, 0);
        for (LRESULT i = 0, n = SendMessageW(pChild, LB_GETCOUNT, 0, 0); i < n; ++i) {
            wchar_t item[256] = {};
            SendMessageW(pChild, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            if (i) text += '|';
            const std::string one = Utf8(item);
            text += i == selected ? "[" + one + "]" : one;
        }
    }
    std::printf("child %d %s %s %ld,%ld %ldx%ld%s %s\n", GetDlgCtrlID(pChild), Utf8(kind).c_str(),
                IsWindowVisible(pChild) ? "visible" : "hidden", r.left, r.top, r.right - r.left,
                r.bottom - r.top, state.c_str(), text.c_str());
    return TRUE;
}

const char* Owner(HWND pOwner) {
    return !pOwner ? "none" : pOwner == GetDesktopWindow() ? "desktop" : "a window";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_controls TITLE\n", stderr);
        return 2;
    }
    wchar_t title[256];
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, title, 256);
    const HWND window = FindWindowW(nullptr, title);
    if (!window) return 1;
    RECT r;
    GetWindowRect(window, &r);
    const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    std::printf("window %s %ld,%ld %ldx%ld exstyle=0x%lx owner=%s\n",
                IsWindowVisible(window) ? "visible" : "hidden", r.left, r.top, r.right - r.left,
                r.bottom - r.top, static_cast<unsigned long>(ex), Owner(GetWindow(window, GW_OWNER)));
    EnumChildWindows(window, Child, reinterpret_cast<LPARAM>(window));
    return 0;
}

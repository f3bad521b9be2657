// What Windows itself knows of a top-level window, for the program tests
// under Wine: its layered, transparent and topmost styles and whether the
// system's hit test finds it at a point of it. Prints one JSON line.
// Usage: window_probe TITLE X Y (X and Y within the window)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string title = argv[1];
    HWND window = FindWindowW(nullptr, std::wstring(title.begin(), title.end()).c_str());
    if (window == nullptr) {
        std::puts("{\"found\": false}");
        return 0;
    }
    const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    RECT r{};
    GetWindowRect(window, &r);
    const POINT p{r.left + std::atoi(argv[2]), r.top + std::atoi(argv[3])};
    const HWND hit = WindowFromPoint(p);
    const bool hit_window = hit != nullptr && GetAncestor(hit, GA_ROOT) == window;
    std::printf("{\"found\": true, \"layered\": %s, \"transparent\": %s, \"topmost\": %s, \"hit\": %s}\n",
                ex & WS_EX_LAYERED ? "true" : "false", ex & WS_EX_TRANSPARENT ? "true" : "false",
                ex & WS_EX_TOPMOST ? "true" : "false", hit_window ? "true" : "false");
    return 0;
}

#pragma once
// Runs a helper program that lies beside the test program and waits for it.
#include <windows.h>

#include <filesystem>
#include <string>

namespace parlo::testing {

inline std::filesystem::path beside_this_program(const std::filesystem::path& program) {
    wchar_t self[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, len)).parent_path() / program;
}

// The helper's exit code, or -1 when it could not be started. `arguments`
// follow the program's name on its command line as they are.
inline DWORD run_beside(const std::filesystem::path& program, const std::wstring& arguments) {
    const auto child = beside_this_program(program);
    std::wstring command = L"\"" + child.wstring() + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(pi.hProcess, 60'000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace parlo::testing

/*
 * Looks for a version switch and tries one output after another until one takes the whole line.
 * Each writer returns true only for a complete write, and that result moves ShowVersionIfAsked on
 * to the next output.
 */
#include "installer/win32/version_option.h"

#include <shellapi.h>

#include <cwchar>

#include "zelkar_version.h"

namespace zelkar::installer {

namespace {

constexpr char kVersionLine[] = "Zelkar Drive " ZELKAR_VERSION "\n";
constexpr wchar_t kVersionText[] = L"Zelkar Drive " ZELKAR_VERSION;

bool AskedForVersion(PCWSTR commandLine) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) return false;
    bool asked = false;
    // Argument 0 is the program's own name. The match is exact, so "--Version" does not count.
    for (int i = 1; i < count; ++i) {
        if (std::wcscmp(arguments[i], L"--version") == 0 || std::wcscmp(arguments[i], L"/version") == 0) asked = true;
    }
    LocalFree(arguments);
    return asked;
}

bool WriteLine(HANDLE out) {
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Leaves out the terminating zero, which sizeof counts.
    const DWORD length = sizeof kVersionLine - 1;
    return WriteFile(out, kVersionLine, length, &written, nullptr) && written == length;
}

bool WriteToParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool written = WriteLine(console);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    return written;
}

}  // namespace

bool ShowVersionIfAsked(PCWSTR commandLine) {
    if (!AskedForVersion(commandLine)) return false;
    // Short-circuit order matters: the parent console is attached only after standard output has
    // failed, and the box opens only after both have.
    if (!WriteLine(GetStdHandle(STD_OUTPUT_HANDLE)) && !WriteToParentConsole()) {
        MessageBoxW(nullptr, kVersionText, L"Zelkar Drive", MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

}  // namespace zelkar::installer

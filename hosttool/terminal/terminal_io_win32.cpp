// The Windows console: UTF-8 text goes out through WriteConsoleW, so the
// driver's Chinese texts read right whatever the console's code page;
// redirected streams get the UTF-8 bytes as they are.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "hosttool/terminal/terminal_io.h"
#include "platform/win32/wide_text.h"

namespace zelkar::tool {
namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void Write(std::FILE* stream, DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    std::fflush(stream);
    if (!IsConsole(handle)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        return;
    }
    const std::wstring wide = WideFromUtf8(std::string(text));
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace

TerminalStreams PrepareTerminalStreams() {
    TerminalStreams streams;
    streams.inputIsTerminal = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    streams.outputIsTerminal = IsConsole(out);
    // Whatever else writes narrow text to the console writes UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    DWORD mode = 0;
    if (streams.outputIsTerminal && GetConsoleMode(out, &mode) != 0) {
        // Escapes for reverse video where the console understands them
        // (Windows 10 and later); an older console shows plain text.
        streams.outputHighlights = SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    return streams;
}

void WriteStandardOutput(std::string_view text) { Write(stdout, STD_OUTPUT_HANDLE, text); }
void WriteStandardError(std::string_view text) { Write(stderr, STD_ERROR_HANDLE, text); }

// The console keeps the session's history itself (arrow keys, F7).
std::string HistoryFilePath() { return {}; }

}  // namespace zelkar::tool

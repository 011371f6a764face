// The terminal on Windows: the console's cooked mode edits the line and
// keeps the session's history (arrow keys, F7); ReadConsoleW gives it as
// UTF-16, passed on as UTF-8.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "hosttool/terminal/line_reader.h"
#include "hosttool/terminal/terminal_io.h"
#include "platform/win32/wide_text.h"

namespace zelkar::tool {
namespace {

constexpr DWORD kCookedMode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
constexpr int kMostEmptyReads = 100;

class ConsoleLineReader final : public LineReader {
public:
    explicit ConsoleLineReader(std::string prompt)
        : prompt_(std::move(prompt)), input_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (GetConsoleMode(input_, &savedMode_) != 0) SetConsoleMode(input_, savedMode_ | kCookedMode);
    }
    ~ConsoleLineReader() override { SetConsoleMode(input_, savedMode_); }

    std::optional<std::string> Next() override {
        WriteStandardOutput(prompt_);
        std::wstring line;
        int emptyReads = 0;
        while (line.empty() || line.back() != L'\n') {
            wchar_t buffer[256];
            DWORD got = 0;
            const BOOL read = ReadConsoleW(input_, buffer, 256, &got, nullptr);
            if (read == FALSE && GetLastError() != ERROR_OPERATION_ABORTED) return std::nullopt;
            if (read == FALSE || got == 0) {
                // Ctrl-C at the prompt ends the read without a line (the
                // stop key has had it): a fresh prompt. A console that
                // only ever answers so is gone.
                if (++emptyReads > kMostEmptyReads) return std::nullopt;
                WriteStandardOutput("\n" + prompt_);
                line.clear();
                continue;
            }
            line.append(buffer, got);
        }
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
        if (!line.empty() && line.front() == L'\x1a') return std::nullopt;  // Ctrl-Z, Enter: the end
        const std::string text = Utf8FromWide(line);
        if (text.find_first_not_of(" \t") == std::string::npos) return last_;
        last_ = text;
        return text;
    }

private:
    std::string prompt_;
    HANDLE input_;
    DWORD savedMode_ = 0;
    std::string last_;
};

}  // namespace

std::unique_ptr<LineReader> OpenTerminalReader(std::string prompt, std::string historyPath) {
    static_cast<void>(historyPath);  // the console keeps the history
    return std::make_unique<ConsoleLineReader>(std::move(prompt));
}

}  // namespace zelkar::tool

// zelkar.exe on a Windows console, as a person at the keyboard meets it.
// This program makes a console of its own and starts zelkar.exe on it (its
// output to a pipe for the checks) on the test twin's simulated probe:
// - commands typed into the console (written as key events): read by the
//   console's line editing, an empty line repeating the last command (Wine's
//   console takes keys only with a display: make test-win32 has Xvfb);
// - Ctrl-C sent through the console while a go runs with nothing to stop
//   it: the stop reported within moments, the next command run, the
//   session ended normally.
//   console_test ZELKAR_EXE TWIN_DLL PROGRAM_IHX
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/win32/support/check.h"

namespace {

using namespace zelkar::wintest;
using Clock = std::chrono::steady_clock;

BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

std::wstring Wide(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

// zelkar.exe running, and everything it writes collected from its pipe.
class Zelkar {
public:
    Zelkar(const std::wstring& commandLine, HANDLE input) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!Check(CreatePipe(&readEnd_, &writeEnd, &inherit, 0) != FALSE, "a pipe for zelkar's output")) return;
        SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
        std::wstring command = commandLine;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        started_ = Check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process_) != FALSE,
                         "zelkar.exe started");
        CloseHandle(writeEnd);
        if (!started_) return;
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(readEnd_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
                std::lock_guard lock(mutex_);
                for (DWORD i = 0; i < got; ++i) {
                    if (buffer[i] != '\r') text_ += buffer[i];  // a pipe in text mode
                }
            }
        });
    }

    ~Zelkar() {
        if (started_) {
            TerminateProcess(process_.hProcess, 9);  // when it has not ended: a failure was reported
            reader_.join();
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (readEnd_ != nullptr) CloseHandle(readEnd_);
    }

    bool Started() const { return started_; }
    std::string Text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool WaitFor(const std::string& part, int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            if (Text().find(part) != std::string::npos) return true;
            Sleep(20);
        }
        return false;
    }
    // The exit code once it ended within timeoutMs; 259 (still active) otherwise.
    DWORD WaitForExit(int timeoutMs) {
        WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs));
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE readEnd_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

// Types the text into the console's input, Enter as '\r'.
void Type(HANDLE console, const std::wstring& text) {
    for (wchar_t c : text) {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = c;
        }
        DWORD written = 0;
        WriteConsoleInputW(console, keys, 2, &written);
    }
}

void TypedSession(const std::wstring& zelkarAndTwin, const std::wstring& program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    if (!Check(input != INVALID_HANDLE_VALUE, "the console's input opened")) return;
    // Without a display Wine's console has no input side.
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) == FALSE) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") {
            Check(false, "a console that takes keys (under CI=true the typed session must run)");
        } else {
            std::printf("typed session left out: Wine's console takes no keys without a display\n");
        }
        CloseHandle(input);
        return;
    }
    FlushConsoleInputBuffer(input);
    Zelkar zelkar(zelkarAndTwin + L" --plain debug \"" + program + L"\"", input);
    if (zelkar.Started()) {
        Check(zelkar.WaitFor("Ctrl-C stops a running target", 60000), "an interactive session on the console");
        Type(input, L"break main\rgo\rnext\rprint counter\r\rquit\r");
        const DWORD exitCode = zelkar.WaitForExit(60000);
        const std::string text = zelkar.Text();
        CheckEqual(exitCode, 0, "zelkar.exe's exit code after quit");
        CheckContains(text, "Breakpoint 1 at 0x007F in main () at counter.c:10", "break main typed");
        CheckContains(text, "Breakpoint 1, 0x007F in main () at counter.c:10", "go typed");
        CheckContains(text, "(zelkar) 11\t    for (;;) bump();", "next typed");
        CheckContains(text, "(zelkar) counter = 4660    (unsigned int, xdata 0x0001)\n(zelkar) counter = 4660",
                      "print counter typed, then an empty line repeating it");
        CheckContains(text, "Session ended", "quit typed");
        if (Counts().failed != 0) std::printf("zelkar.exe wrote:\n%s\n", text.c_str());
    }
    CloseHandle(input);
}

void StopKey(const std::wstring& zelkarAndTwin, const std::wstring& program) {
    Zelkar zelkar(zelkarAndTwin + L" --plain debug \"" + program +
                      L"\" --go-timeout 60000 -c \"break main\" -c go -c \"delete 1\" -c go -c bt",
                  GetStdHandle(STD_INPUT_HANDLE));
    if (!zelkar.Started()) return;
    // The second go runs with no breakpoint left: only a stop ends it.
    Check(zelkar.WaitFor("Deleted breakpoint 1\n(zelkar) go\n", 60000), "zelkar.exe is in the endless go");
    Sleep(1000);
    const auto sent = Clock::now();
    // Ctrl-C to every process on the console, this one included (which
    // ignores it). Not Ctrl-Break to zelkar's own process group: Wine turns
    // Ctrl-Break into SIGQUIT, which ends the thread without calling any
    // handler, and Ctrl-C cannot be sent to one group.
    SetConsoleCtrlHandler(&IgnoreInterrupt, TRUE);
    if (!Check(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE, "Ctrl-C sent to the console")) {
        std::printf("GenerateConsoleCtrlEvent: error %lu\n", GetLastError());
    }
    const bool stopped = zelkar.WaitFor("Stopped by the stop key", 20000);
    const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    Check(stopped, "the go stopped by the stop key");
    std::printf("Ctrl-C to the stop: %lld ms\n", static_cast<long long>(stopMs));
    const DWORD exitCode = zelkar.WaitForExit(30000);
    const std::string text = zelkar.Text();
    CheckEqual(exitCode, 0, "zelkar.exe's exit code after the stop");
    CheckContains(text, "(zelkar) bt\n#0  0x", "the command after the stop ran");
    CheckContains(text, "Session ended", "the session ended normally");
    if (Counts().failed != 0) std::printf("zelkar.exe wrote:\n%s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 4) {
        std::printf("usage: console_test ZELKAR_EXE TWIN_DLL PROGRAM_IHX\n");
        return 2;
    }
    // Wine gives a program started from Linux without a terminal a console
    // that takes no control events and no typed keys: a real one of the
    // test's own instead, which zelkar.exe shares.
    FreeConsole();
    Check(AllocConsole() != FALSE, "a console to share with zelkar.exe");
    const std::wstring zelkarAndTwin = L"\"" + Wide(argv[1]) + L"\" --driver \"" + Wide(argv[2]) + L"\" --sim";
    const std::wstring program = Wide(argv[3]);
    TypedSession(zelkarAndTwin, program);
    StopKey(zelkarAndTwin, program);
    return Summary();
}

// Ctrl-C stops a target zelkar.exe runs, as the stop key does on Linux:
// this program starts zelkar.exe on a console they share, lets it go on the
// test twin's simulated probe with nothing to stop it, sends the console's
// Ctrl-C, and expects the stop reported within moments, the next command
// run and the session ended normally.
//   stop_key_test ZELKAR_EXE TWIN_DLL PROGRAM_IHX
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tests/win32/support/check.h"

namespace {

using namespace zelkar::wintest;
using Clock = std::chrono::steady_clock;

// Everything the child writes, collected from its pipe.
class Output {
public:
    void Add(const char* bytes, DWORD count) {
        std::lock_guard lock(mutex_);
        for (DWORD i = 0; i < count; ++i) {
            if (bytes[i] != '\r') text_ += bytes[i];  // a pipe in text mode
        }
    }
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

private:
    std::mutex mutex_;
    std::string text_;
};

BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

std::wstring Wide(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 4) {
        std::printf("usage: stop_key_test ZELKAR_EXE TWIN_DLL PROGRAM_IHX\n");
        return 2;
    }
    // The event reaches the processes attached to the sender's console.
    // Wine gives a program started from Linux without a terminal a console
    // that takes no control events: a real one of the test's own instead.
    FreeConsole();
    Check(AllocConsole() != FALSE, "a console to share with zelkar.exe");

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!Check(CreatePipe(&readEnd, &writeEnd, &inherit, 0) != FALSE, "a pipe for zelkar's output")) return 1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + Wide(argv[1]) + L"\" --driver \"" + Wide(argv[2]) + L"\" --sim --plain debug \"" +
                           Wide(argv[3]) + L"\" --go-timeout 60000 -c \"break main\" -c go -c \"delete 1\" -c go -c bt";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    if (!Check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                              &process) != FALSE,
               "zelkar.exe started")) {
        return 1;
    }
    CloseHandle(writeEnd);
    Output output;
    std::thread reader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) output.Add(buffer, got);
    });

    // The second go runs with no breakpoint left: only a stop ends it.
    const bool running = output.WaitFor("Deleted breakpoint 1\n(zelkar) go\n", 60000);
    Check(running, "zelkar.exe is in the endless go");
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
    const bool stopped = output.WaitFor("Stopped by the stop key", 20000);
    const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    Check(stopped, "the go stopped by the stop key");
    std::printf("Ctrl-C to the stop: %lld ms\n", static_cast<long long>(stopMs));

    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        Check(false, "zelkar.exe ended after the stop");
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 5000);
    }
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    reader.join();
    const std::string text = output.Text();
    CheckEqual(exitCode, 0, "zelkar.exe's exit code");
    CheckContains(text, "(zelkar) bt\n#0  0x", "the command after the stop ran");
    CheckContains(text, "Session ended", "the session ended normally");
    if (Counts().failed != 0) std::printf("zelkar.exe wrote:\n%s\n", text.c_str());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    return Summary();
}

// How a zelkar run ends when it cannot go on as asked: a signal sent to the
// real process mid-download, at a script's input or to the adapter; an
// image the chip cannot hold; a clock no 8051 runs at.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kZelkar = ZELKAR_TOOL_BINARY;
const std::string kSample = std::string(ZELKAR_SAMPLE_DIR) + "/blinky.ihx";

// A zelkar process with pipes on its three standard streams.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        int in[2], output[2], errors[2];
        if (pipe(in) != 0 || pipe(output) != 0 || pipe(errors) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
        for (int fd : {in[1], output[0], errors[0], in[0], output[1], errors[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        std::vector<char*> argv{const_cast<char*>(kZelkar.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kZelkar.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(output[1]);
        close(errors[1]);
        in_ = in[1];
        out_ = output[0];
        err_ = errors[0];
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }

    void Write(const std::string& bytes) { [[maybe_unused]] auto written = write(in_, bytes.data(), bytes.size()); }
    void CloseInput() {
        close(in_);
        in_ = -1;
    }
    // The reader of the output goes away, as a client that vanished.
    void CloseOutput() {
        close(out_);
        out_ = -1;
    }
    void Signal(int signal) { kill(pid_, signal); }

    // Reads until the output (or the error output) holds `text` (true) or
    // the process ended, at most 60 s so that a hang fails instead of
    // stalling the test.
    bool WaitFor(const std::string& text, bool inErrors = false) {
        const std::string& seen = inErrors ? err : out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return seen.find(text) != std::string::npos;
        }
        return true;
    }
    // Reads everything until the process closed its output, then reaps it:
    // "exit N", "killed by signal N", or "still running" after 60 s.
    std::string Ending() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadSome(deadline)) {}
        if (std::chrono::steady_clock::now() >= deadline) return "still running";
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        return "?";
    }

    std::string out, err;

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        while (std::chrono::steady_clock::now() < deadline) {
            if (fds[0].fd < 0 && fds[1].fd < 0) return false;
            if (poll(fds, 2, 100) <= 0) continue;
            bool got = false;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    fds[i].fd = -1;
                } else {
                    (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
                    got = true;
                }
            }
            if (got) return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool exited_ = false;
};

// A port the system has just handed out and taken back: free.
std::uint16_t FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

std::string Framed(const std::string& json) {
    return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
}

std::string LaunchOnTheSimulatedProbe(const std::string& extra = "") {
    return Framed(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"test"}})") +
           Framed(R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" + kSample +
                  R"(","probe":"sim")" + extra + "}}");
}

// An Intel HEX file of one 16-byte record at `address`.
std::string HexFileWithRecordAt(unsigned address, const std::string& name) {
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    char line[64];
    std::string text = ":10" + std::string((std::snprintf(line, sizeof line, "%04X00", address), line));
    for (unsigned i = 0; i < 16; ++i) {
        std::snprintf(line, sizeof line, "%02X", i);
        text += line;
        sum += i;
    }
    std::snprintf(line, sizeof line, "%02X\n:00000001FF\n", (0x100 - (sum & 0xFF)) & 0xFF);
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path) << text + line;
    return path;
}

// A signal that lands while the download runs (each report takes 30 ms on
// the simulated link: the download goes on for over a second after the
// erase) no longer kills the tool: the download is finished or left
// between its halves, the session ends, and the tool says what the flash
// holds.
TEST(ZelkarSessionEnd, ASignalMidDownloadEndsTheSessionAndSaysWhatTheFlashHolds) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* command : {"flash", "debug"}) {
            Process zelkar({"--sim", "--plain", "--sim-report-ms", "30", command, kSample});
            ASSERT_TRUE(zelkar.WaitFor("Flash Erase Done.")) << zelkar.out << zelkar.err;
            zelkar.Signal(signal);
            const std::string ending = zelkar.Ending();
            const std::string shown =
                std::string(command) + ", signal " + std::to_string(signal) + ":\n" + zelkar.out + zelkar.err;
            EXPECT_EQ(ending, "exit " + std::to_string(128 + signal)) << shown;
            const bool programmed = zelkar.out.find("Flash Write Done: 2296 bytes programmed.") != std::string::npos;
            const std::string state =
                programmed ? "the flash holds " + kSample + ", downloaded and verified."
                           : "the download was stopped after the erase: the flash is erased, nothing of " + kSample +
                                 " was programmed.";
            EXPECT_NE(zelkar.out.find(": ending the session; " + state), std::string::npos) << shown;
            EXPECT_NE(zelkar.out.find("Session ended; the driver wrote back the options"), std::string::npos) << shown;
        }
    }
}

// A script read from standard input waits there: the signal wakes it and the
// session ends without another line coming.
TEST(ZelkarSessionEnd, ASignalAtAScriptsInputEndsTheSession) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        Process zelkar({"--sim", "--plain", "debug", kSample});
        zelkar.Write("print 6*7\n");
        ASSERT_TRUE(zelkar.WaitFor("42")) << zelkar.out << zelkar.err;
        zelkar.Signal(signal);
        EXPECT_EQ(zelkar.Ending(), "exit " + std::to_string(128 + signal)) << zelkar.out << zelkar.err;
        EXPECT_NE(zelkar.out.find(": ending the session; the flash holds " + kSample + ", downloaded and verified."),
                  std::string::npos)
            << zelkar.out;
        EXPECT_NE(zelkar.out.find("Session ended; the driver wrote back the options"), std::string::npos) << zelkar.out;
    }
}

// nvim-dap ends a session by closing the adapter's input and sending SIGINT;
// a client may also send it first. Either way the session ends as the IDE
// ends it: the driver writes its options back.
TEST(ZelkarSessionEnd, ASignalToTheAdapterEndsItsSessionProperly) {
    for (const bool inputClosedFirst : {false, true}) {
        Process zelkar({"dap"});
        zelkar.Write(LaunchOnTheSimulatedProbe());
        ASSERT_TRUE(zelkar.WaitFor(R"("command":"launch")")) << zelkar.out << zelkar.err;
        if (inputClosedFirst) zelkar.CloseInput();
        zelkar.Signal(SIGINT);
        EXPECT_EQ(zelkar.Ending(), "exit 0") << zelkar.err;
        EXPECT_NE(zelkar.out.find("Debug session ended; the probe left debug mode"), std::string::npos)
            << zelkar.out << zelkar.err;
    }
}

// The same through --port: the client's connection still gets the
// session's last words.
TEST(ZelkarSessionEnd, ASignalToTheAdapterOnAPortEndsItsSessionProperly) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(FreePort());

    Process zelkar({"dap", "--port", std::to_string(ntohs(address.sin_port))});
    int client = -1;
    for (int attempt = 0; attempt < 400 && client < 0; ++attempt) {
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            client = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ASSERT_GE(client, 0) << zelkar.err;
    const std::string launch = LaunchOnTheSimulatedProbe();
    ASSERT_EQ(write(client, launch.data(), launch.size()), static_cast<ssize_t>(launch.size()));
    std::string answers;
    char buffer[4096];
    while (answers.find(R"("command":"launch")") == std::string::npos) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        ASSERT_GT(got, 0) << answers;
        answers.append(buffer, static_cast<std::size_t>(got));
    }
    zelkar.Signal(SIGTERM);
    for (ssize_t got; (got = read(client, buffer, sizeof buffer)) > 0;) {
        answers.append(buffer, static_cast<std::size_t>(got));
    }
    close(client);
    EXPECT_EQ(zelkar.Ending(), "exit 0") << zelkar.err;
    EXPECT_NE(answers.find("Debug session ended; the probe left debug mode"), std::string::npos) << answers;
}

// Ended before any client came, the adapter has nothing to end: it leaves
// quietly.
TEST(ZelkarSessionEnd, ASignalToTheAdapterBeforeAnyClientEndsItQuietly) {
    Process zelkar({"dap", "--port", std::to_string(FreePort())});
    ASSERT_TRUE(zelkar.WaitFor("listening on 127.0.0.1:", true)) << zelkar.err;
    zelkar.Signal(SIGTERM);
    EXPECT_EQ(zelkar.Ending(), "exit 0") << zelkar.err;
    EXPECT_EQ(zelkar.err.find("no client connected"), std::string::npos) << zelkar.err;
}

// A client that vanished: what the adapter writes goes nowhere, and it
// still ends its session when its input ends.
TEST(ZelkarSessionEnd, TheAdapterOutlivesAClientThatStoppedReading) {
    Process zelkar({"dap"});
    zelkar.Write(LaunchOnTheSimulatedProbe());
    ASSERT_TRUE(zelkar.WaitFor(R"("command":"launch")")) << zelkar.out << zelkar.err;
    zelkar.CloseOutput();
    zelkar.Write(Framed(R"({"seq":3,"type":"request","command":"threads"})"));
    zelkar.Write(Framed(R"({"seq":4,"type":"request","command":"disconnect"})"));
    zelkar.CloseInput();
    EXPECT_EQ(zelkar.Ending(), "exit 0") << zelkar.err;
}

// The image is checked against the chip before the erase: the program the
// chip holds stays.
TEST(ZelkarSessionEnd, AnImageTheChipCannotHoldIsRefusedBeforeTheErase) {
    const struct {
        const char* chip;
        unsigned address;
        const char* text;
    } cases[] = {
        {"4820", 0x9000, "*** Error: Record at 9000 (16 bytes) lies outside the 32768-byte flash\n"},
        {"5C13", 0x2000, "*** Error: Record at 2000 (16 bytes) lies outside the 8192-byte flash\n"},
    };
    for (const auto& c : cases) {
        const std::string hex = HexFileWithRecordAt(c.address, std::string("outside_") + c.chip + ".ihx");
        Process zelkar({"--sim", "--plain", "--chip", c.chip, "flash", hex});
        EXPECT_EQ(zelkar.Ending(), "exit 1") << zelkar.out << zelkar.err;
        EXPECT_NE(zelkar.out.find(c.text), std::string::npos) << zelkar.out;
        EXPECT_EQ(zelkar.out.find("Flash Erase Done."), std::string::npos) << "the chip was erased:\n" << zelkar.out;
    }
}

// Clocks no 8051 runs at are refused with the range that is taken; the
// slowest and fastest taken still end promptly.
TEST(ZelkarSessionEnd, AClockNo8051RunsAtIsRefused) {
    for (const char* clock : {"100", "1", "0", "31999", "100000001"}) {
        Process zelkar({"--sim", "--clock", clock, "flash", kSample});
        EXPECT_EQ(zelkar.Ending(), "exit 2") << clock << "\n" << zelkar.out << zelkar.err;
        EXPECT_NE(zelkar.err.find("--clock is the crystal in Hz, from 32000"), std::string::npos) << zelkar.err;
    }
    for (const char* clock : {"32000", "100000000"}) {
        Process zelkar({"--sim", "--plain", "--clock", clock, "debug", kSample, "-c", "go for 100"});
        EXPECT_EQ(zelkar.Ending(), "exit 0") << clock << "\n" << zelkar.out << zelkar.err;
        EXPECT_NE(zelkar.out.find("Session ended"), std::string::npos) << zelkar.out;
    }
    for (const char* clock : {"100", "0", "-5", "1e12"}) {
        Process zelkar({"dap"});
        zelkar.Write(LaunchOnTheSimulatedProbe(std::string(R"(,"clock":)") + clock));
        ASSERT_TRUE(zelkar.WaitFor(R"("command":"launch")")) << zelkar.out << zelkar.err;
        zelkar.CloseInput();
        EXPECT_EQ(zelkar.Ending(), "exit 0") << zelkar.err;
        EXPECT_NE(zelkar.out.find(R"("success":false)"), std::string::npos) << clock << "\n" << zelkar.out;
        EXPECT_NE(zelkar.out.find("no 8051 runs at"), std::string::npos) << clock << "\n" << zelkar.out;
    }
}

}  // namespace

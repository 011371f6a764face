// The zelkar program run as a person runs it: one-shot commands, scripts
// compared with their expected transcripts, mistakes with their messages and
// exit codes, and an interactive session in a pseudo-terminal where Ctrl-C
// stops a running target.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the built zelkar binary as a child process and judges it by what it prints and how it
// exits. RunZelkar serves the tests that can hand over their input at once: it feeds the child
// through a pipe, gathers output and errors until both streams close, then reaps it. The Debug
// Adapter Protocol tests send the same prepared session, once through that pipe and once over a
// TCP connection with the server on a second thread. Terminal serves the dialogue in which each
// key press has to wait for the program's last answer.
extern char** environ;

namespace {

const std::string kZelkar = ZELKAR_TOOL_BINARY;
const std::string kSample = std::string(ZELKAR_SAMPLE_DIR) + "/blinky.ihx";
const std::string kTranscripts = ZELKAR_TRANSCRIPTS;

// An exitCode of -1 means that there was no exit code to report: a pipe or the spawn failed, or a
// signal ended the child, as the kill at the deadline does.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Runs zelkar with these arguments and standard input; killed after 60 s
// so that a hang fails the test instead of stalling it.
Result RunZelkar(const std::vector<std::string>& args, const std::string& input = "") {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // File actions run in the order they were added, so the ends are closed after the copies to 0,
    // 1 and 2 exist. If the child kept in[1], it would hold the write end of its own standard
    // input and never see it end.
    for (int fd : {in[1], out[0], err[0], in[0], out[1], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv{const_cast<char*>(kZelkar.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, kZelkar.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends as well. While it held out[1] or err[1], the reads
    // below would never report the end of the stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result result;
    if (spawned != 0) return result;
    // The input goes out whole before any output is read, so it has to be short enough for the
    // pipe. Closing in[1] is what shows the child the end of its input; with no input it sees that
    // end straight away.
    [[maybe_unused]] auto written = write(in[1], input.data(), input.size());
    close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waiting at most 200 ms at a time lets the loop look at the deadline even while the child
        // is silent.
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed stream may report POLLHUP without POLLIN. It still has to be read, because
            // the read that returns 0 is what counts the stream as ended.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream no longer wakes the loop
                // while the other one is still being read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    // Streams still open here mean that the deadline passed. Without the kill, the waitpid below
    // could block for as long as the child hangs.
    if (open > 0) kill(pid, SIGKILL);
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A file that cannot be opened gives an empty string, so a missing .expected file shows up as a
// failed comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on behind the inserted text, so a replacement that contains `what` is not
// replaced again: "aa" with "a" replaced by "ba" becomes "baa", then "baba", and ends. `what` must
// not be empty, as an empty string is found at every position.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// A script's transcript, with the build folder's path written as $SAMPLE.
class Transcript : public ::testing::TestWithParam<const char*> {};

TEST_P(Transcript, MatchesTheExpectedOne) {
    const std::string name = GetParam();
    const Result result = RunZelkar({"--sim", "--plain", "debug", kSample, "-x", kTranscripts + "/" + name + ".zk"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string got = Replace(result.out, std::string(ZELKAR_SAMPLE_DIR), "$SAMPLE");
    EXPECT_EQ(got, ReadFile(kTranscripts + "/" + name + ".expected")) << "stderr:\n" << result.err;
}

// Each name stands for two files in the transcripts folder, NAME.zk with the commands and
// NAME.expected with the output.
INSTANTIATE_TEST_SUITE_P(Scripts, Transcript, ::testing::Values("breakpoints", "memory"));

// Debug Adapter Protocol messages as a client frames them.
std::string Framed(const std::string& json) {
    // The length counts the bytes of the JSON alone, not the header or the blank line: "{}" is
    // sent as "Content-Length: 2", the blank line, then the two bytes.
    return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
}

// The three requests are sent in one go, without waiting for answers. The sample's path goes into
// the JSON unescaped, so it must hold no quote or backslash.
std::string DapSession() {
    return Framed(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"test"}})") +
           Framed(R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" + kSample +
                  R"(","probe":"sim"}})") +
           Framed(R"({"seq":3,"type":"request","command":"disconnect"})");
}

// zelkar dap on standard input and output, as an editor starts it; its
// output is nothing but framed messages.
TEST(ZelkarProgram, ServesTheDebugAdapterProtocolOnStandardInputAndOutput) {
    const Result result = RunZelkar({"dap"}, DapSession());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // rfind with position 0 can match at the start only, so anything printed ahead of the first
    // header fails here.
    EXPECT_EQ(result.out.rfind("Content-Length: ", 0), 0u) << result.out;
    for (const char* said : {R"("command":"initialize")", R"("event":"initialized")", R"("command":"launch")",
                             R"("command":"disconnect")", "Debug session ended; the probe left debug mode"}) {
        EXPECT_NE(result.out.find(said), std::string::npos) << said << " in\n" << result.out;
    }
    EXPECT_EQ(result.out.find(R"("success":false)"), std::string::npos) << result.out;
}

// --port: one client on the loopback interface, then the program ends.
TEST(ZelkarProgram, ServesOneDebugAdapterClientOnALoopbackPort) {
    // A port the system has just handed out and taken back is free.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 for bind, which asks the system to pick one. getsockname then writes the
    // chosen port into the same structure, which connect uses below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    close(probe);
    const unsigned port = ntohs(address.sin_port);

    Result server;
    // RunZelkar returns when the server has exited, so it needs a thread of its own while this one
    // plays the client. `server` is written by that thread and may be read after the join.
    std::thread serving([&] { server = RunZelkar({"dap", "--port", std::to_string(port)}); });
    int client = -1;
    // The server needs time to start listening: 200 attempts with pauses of 25 ms give it about 5
    // s. Each attempt takes a new socket, since one whose connect failed cannot be relied on for
    // another try.
    for (int attempt = 0; attempt < 200 && client < 0; ++attempt) {
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            client = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ASSERT_GE(client, 0) << "nothing listened on 127.0.0.1:" << port;
    const std::string session = DapSession();
    ASSERT_EQ(write(client, session.data(), session.size()), static_cast<ssize_t>(session.size()));
    // Closing the sending half alone marks the end of the requests while the answers can still be
    // read, until the server closes its side.
    shutdown(client, SHUT_WR);
    std::string answers;
    char buffer[4096];
    for (ssize_t got; (got = read(client, buffer, sizeof buffer)) > 0;)
        answers.append(buffer, static_cast<std::size_t>(got));
    close(client);
    serving.join();
    EXPECT_EQ(server.exitCode, 0) << server.err;
    EXPECT_NE(server.err.find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << server.err;
    EXPECT_NE(answers.find(R"("command":"disconnect")"), std::string::npos) << answers;
    EXPECT_EQ(server.out, "") << "the protocol goes over the connection only";
}

// The transcripts show no trace lines; --verbose brings them back.
TEST(ZelkarProgram, VerboseShowsTheDriversTraceLines) {
    // Both runs share this command, so --verbose is the one difference between them.
    const std::vector<std::string> debug = {"debug", kSample, "-c", "break main", "-c", "go"};
    std::vector<std::string> quiet = {"--sim", "--plain"}, verbose = {"--sim", "--plain", "--verbose"};
    quiet.insert(quiet.end(), debug.begin(), debug.end());
    verbose.insert(verbose.end(), debug.begin(), debug.end());
    const Result plain = RunZelkar(quiet), traced = RunZelkar(verbose);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find("totalBp"), std::string::npos) << plain.out;
    EXPECT_NE(traced.out.find("totalBp: 1\ntotalBp: 0\n"), std::string::npos) << traced.out;
}

TEST(ZelkarProgram, FlashesInOneShotWithProgressAndTheDriversTexts) {
    const Result all = RunZelkar({"--sim", "--plain", "flash", kSample});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    for (const char* text : {"Flash Erase Done.", "Loading... [##############################] 100%",
                             "Flash Write Done:", "Verifying... [##############################] 100%",
                             "Flash Verify Done:", "Session ended"}) {
        EXPECT_NE(all.out.find(text), std::string::npos) << text << " in\n" << all.out;
    }
    const Result noVerify = RunZelkar({"--sim", "--plain", "flash", kSample, "--no-verify"});
    EXPECT_EQ(noVerify.exitCode, 0) << noVerify.err;
    EXPECT_EQ(noVerify.out.find("Verifying"), std::string::npos) << noVerify.out;
    // Seeing the write finish shows that verifying was left out, and not that the run stopped
    // before reaching it.
    EXPECT_NE(noVerify.out.find("Flash Write Done:"), std::string::npos) << noVerify.out;
}

TEST(ZelkarProgram, MistakesEndWithAMessageAndANonZeroExit) {
    const std::string broken = ::testing::TempDir() + "/broken.hex";
    std::ofstream(broken) << ":020000000102FB\n:0300000001020300\n:00000001FF\n";
    // The rows expect exit code 2 for arguments the program does not take, 1 for files or commands
    // it cannot carry out, and 3 for no probe. That last row runs without --sim, so it holds on a
    // machine with no such probe attached.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--sim", "flash", "/no/such/program.hex"}, 1, "cannot read /no/such/program.hex"},
        {{"--sim", "debug", broken, "-c", "regs"}, 1, broken + ": line 2: "},
        {{"--sim", "--chip", "1234", "flash", kSample}, 2, "--chip takes 4820 or 5C13"},
        {{"--sim", "debug", kSample, "-c", "x data 0x90 4"}, 1, "0x0090 is outside data"},
        {{"--sim", "debug", kSample, "-c", "break no_such_function"}, 1, "unknown function \"no_such_function\""},
        {{"--sim", "debug", kSample, "-c", "break blinky.c:999"}, 1, "no code for line 999 of blinky.c"},
        {{"--sim", "debug", kSample, "-x", "/no/such/script"}, 1, "cannot read the script /no/such/script"},
        {{"flash", kSample}, 3, "no probe found (vendor 0x0F60, product 0x4820)"},
        {{"frobnicate"}, 2, ""},
    };
    for (const auto& c : cases) {
        const Result result = RunZelkar(c.args);
        std::string shown;
        for (const auto& arg : c.args) shown += arg + " ";
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.out << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << " said:\n" << result.err;
    }
}

TEST(ZelkarProgram, ReadsCommandsFromStandardInputAndGoesOnAfterAScriptGo) {
    const Result result =
        RunZelkar({"--sim", "--plain", "debug", kSample, "--go-timeout", "300"}, "go\nprint total\nquit\n");
    // Reaching the --go-timeout of 300 ms is no failure: the target is stopped, the script's next
    // line is carried out and the exit code stays 0.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Still running after 300 ms: stopped, 0x"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("total = 280"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("serial> Hello from Zelkar"), std::string::npos) << result.out;
}

// A pseudo-terminal: the prompt, a go, Ctrl-C, the stop report, quit.
class Terminal {
public:
    explicit Terminal(const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(kZelkar.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // forkpty gives the child a new terminal as its three standard streams, so errors and
        // output arrive mixed in seen_.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            // Keeps what the program reads or writes under HOME away from the real home folder.
            setenv("HOME", ::testing::TempDir().c_str(), 1);
            execv(kZelkar.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        // waitpid returns 0 here while the child still runs, as after an assertion that ended the
        // test early. After ExitCode pid_ is -1, so a process already waited for gets no signal.
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) kill(pid_, SIGKILL);
        if (master_ >= 0) close(master_);
    }
    void Type(const std::string& keys) { [[maybe_unused]] auto n = write(master_, keys.data(), keys.size()); }
    // Reads until the text has appeared (true) or 30 s have passed.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (seen_.find(text, from_) != std::string::npos) {
                // Each match uses up the text before it, so the next wait cannot be met by an
                // earlier prompt. Texts must therefore be waited for in the order they appear.
                // seen_ keeps what came before, so a text split over two reads is found too.
                from_ = seen_.find(text, from_) + text.size();
                return true;
            }
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[1024];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            // Once the child has gone, the read fails or returns 0; giving up here spares the rest
            // of the 30 s.
            if (got <= 0) break;
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
        return false;
    }
    int ExitCode() {
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            char buffer[1024];
            // Takes what the child still prints, so that it does not block on a full terminal
            // before exiting. This text does not reach seen_, so WaitFor has to be done first.
            [[maybe_unused]] auto n = read(master_, buffer, sizeof buffer);
            usleep(100000);
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return code;
    }
    const std::string& Seen() const { return seen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
    // Index in seen_ just behind the last match, where the next search starts.
    std::size_t from_ = 0;
};

TEST(ZelkarProgram, CtrlCInATerminalStopsTheRunningTarget) {
    Terminal terminal({"--sim", "debug", kSample});
    ASSERT_TRUE(terminal.WaitFor("(zelkar) ")) << terminal.Seen();
    terminal.Type("go\r");
    // Waiting for this line shows that the target runs and has got as far as 280, the value print
    // has to show after the stop.
    ASSERT_TRUE(terminal.WaitFor("serial> total 280")) << "the program runs and prints:\n" << terminal.Seen();
    // The byte a terminal sends for Ctrl-C; unlike the commands it takes no "\r".
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitFor("Stopped by the stop key, 0x")) << terminal.Seen();
    ASSERT_TRUE(terminal.WaitFor("(zelkar) ")) << terminal.Seen();
    terminal.Type("print total\r");
    EXPECT_TRUE(terminal.WaitFor("total = 280")) << terminal.Seen();
    terminal.Type("quit\r");
    EXPECT_TRUE(terminal.WaitFor("Session ended")) << terminal.Seen();
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Seen();
}

}  // namespace

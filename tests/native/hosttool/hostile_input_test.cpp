// The zelkar program given what a careless or hostile user gives it:
// expressions thousands of operators deep or pages long, devices, FIFOs,
// folders and standard input where a file belongs, debug files with items
// the reader does not know or with damaged numbers, and a history file it
// did not write. It answers each in words, without crashing, hanging or
// running out of memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kZelkar = ZELKAR_TOOL_BINARY;
const std::string kSample = std::string(ZELKAR_SAMPLE_DIR) + "/blinky.ihx";
const std::string kBoolProgram = std::string(ZELKAR_TOOL_PROGRAMS) + "/bool_pointers.ihx";

struct Result {
    int exitCode = -1;
    std::string out, err;
    std::string Both() const { return out + err; }
};

// Runs zelkar with these arguments, standard input (the text, or the file
// stdinPath) and HOME (the test's own folder unless given); killed after
// 60 s so that a hang fails the test instead of stalling it.
Result RunZelkar(const std::vector<std::string>& args, const std::string& input = "", const std::string& home = "",
                 const std::string& stdinPath = "") {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    std::vector<char*> argv{const_cast<char*>(kZelkar.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string homeDir = home.empty() ? ::testing::TempDir() : home;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(stdinPath.empty() ? in[0] : open(stdinPath.c_str(), O_RDONLY), 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        setenv("HOME", homeDir.c_str(), 1);
        execv(kZelkar.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result result;
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (input.empty()) close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input.empty() ? -1 : in[1], POLLOUT, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 3, 200) <= 0) continue;
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = write(in[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if (put < 0 || written == input.size()) {
                close(in[1]);
                fds[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    if (open > 0) kill(pid, SIGKILL);
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A fresh folder of the test's own.
std::string Folder(const std::string& name) {
    const fs::path path = fs::path(::testing::TempDir()) / ("zelkar_hostile_" + name);
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// What a person or a generator may type as one expression. Each is
// refused with its reason (or shown) and the program goes on to the
// next command.
TEST(HostileExpressions, AreRefusedInWordsWithoutCrashingOrEatingMemory) {
    struct Case {
        const char* what;
        std::string expression;
        const char* says;
    } const cases[] = {
        {"a chain of additions", "1" + Repeat("+1", 5000), "the expression nests too deeply at column"},
        {"a chain of &&", "1" + Repeat("&&1", 5000), "the expression nests too deeply at column"},
        {"a chain of ||", "0" + Repeat("||0", 5000), "the expression nests too deeply at column"},
        {"a chain of indexes", "total" + Repeat("[0]", 5000), "the expression nests too deeply at column"},
        {"a chain of arrows", "p" + Repeat("->x", 5000), "the expression nests too deeply at column"},
        {"a chain of members", "s" + Repeat(".x", 5000), "the expression nests too deeply at column"},
        {"nested parentheses", Repeat("(", 5000) + "1" + Repeat(")", 5000),
         "the expression nests too deeply at column"},
        {"nested casts", Repeat("(int)", 3000) + "1", "the expression nests too deeply at column"},
        {"unary operators", Repeat("~", 5000) + "1", "the expression nests too deeply at column"},
        {"an 800 KB expression", "1" + Repeat("+1", 400000), "the expression is 800001 characters long"},
        {"a chain a person writes", "1" + Repeat("+1", 150), "= 151"},
    };
    // A script's failing command ends it: each case runs alone.
    for (const Case& c : cases) {
        const Result result =
            RunZelkar({"--sim", "--plain", "debug", kSample, "--no-flash"}, "print " + c.expression + "\n");
        EXPECT_NE(result.exitCode, -1) << c.what << ": zelkar crashed or hung\n" << result.err.substr(0, 2000);
        EXPECT_NE(result.Both().find(c.says), std::string::npos)
            << c.what << " said:\n"
            << result.Both().substr(result.Both().size() > 3000 ? result.Both().size() - 3000 : 0);
    }
}

// Messages quote what was typed by its start only: a pasted page comes
// back as a line.
TEST(HostileExpressions, ErrorsQuoteABoundedExcerptOfWhatWasTyped) {
    const std::string page(10000, 'q');
    for (const std::string& command :
         {"print " + page, "x code 0 " + std::string(10000, '9'), "x " + page + " 4", "write code 0 " + page, page,
          "help " + page, "break " + page, "break blinky.c:" + page}) {
        const Result result = RunZelkar({"--sim", "--plain", "debug", kSample, "--no-flash"}, command + "\n");
        const std::size_t error = result.Both().find("error: ");
        ASSERT_NE(error, std::string::npos) << command.substr(0, 40) << ":\n" << result.Both().substr(0, 2000);
        const std::string line = result.Both().substr(error, result.Both().find('\n', error) - error);
        EXPECT_LT(line.size(), 300u) << command.substr(0, 40) << ": " << line.substr(0, 400);
        EXPECT_NE(line.find("...\""), std::string::npos) << line.substr(0, 400);
    }
}

TEST(HostileExpressions, ExamineSaysWhatLengthsItTakes) {
    const Result result =
        RunZelkar({"--sim", "--plain", "debug", kSample, "--no-flash"}, "x code 0 3000000000\nx idata 0 300\n");
    EXPECT_NE(result.Both().find("\"3000000000\" is not a length in code: a length is from 1 to 65536"),
              std::string::npos)
        << result.Both();
    const Result idata = RunZelkar({"--sim", "--plain", "debug", kSample, "--no-flash"}, "x idata 0 300\n");
    EXPECT_NE(idata.Both().find("\"300\" is not a length in idata: a length is from 1 to 256"), std::string::npos)
        << idata.Both();
}

// A FIFO nobody writes, for the places a file belongs.
std::string Fifo(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    mkfifo(path.c_str(), 0600);
    return path;
}

// The HEX file, the .cdb beside it, a script: whatever they are instead
// of a regular file, zelkar says so at once.
TEST(HostileFiles, OnlyRegularFilesOfASaneSizeAreRead) {
    const std::string folder = Folder("files");
    const std::string fifo = Fifo(folder, "program.ihx");
    const std::string script = Fifo(folder, "script.zk");
    fs::create_directory(folder + "/folder.ihx");
    // The sample with a folder for its .cdb, and with /dev/zero for it.
    fs::create_directory(folder + "/cdbfolder");
    fs::copy_file(kSample, folder + "/cdbfolder/blinky.ihx");
    fs::create_directory(folder + "/cdbfolder/blinky.cdb");
    fs::create_directory(folder + "/cdbzero");
    fs::copy_file(kSample, folder + "/cdbzero/blinky.ihx");
    fs::create_symlink("/dev/zero", folder + "/cdbzero/blinky.cdb");
    // A HEX file past any program's size: 65 MB of blank lines.
    const std::string huge = folder + "/huge.ihx";
    {
        std::ofstream out(huge, std::ios::binary);
        const std::string lines(1 << 20, '\n');
        for (int i = 0; i < 65; ++i) out << lines;
    }
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } const cases[] = {
        {{"--sim", "flash", "/dev/zero"}, 1, "cannot read /dev/zero: it is not a regular file"},
        {{"--sim", "flash", "/dev/stdin"}, 1, "cannot read /dev/stdin: it is not a regular file"},
        {{"--sim", "flash", fifo}, 1, "cannot read " + fifo + ": it is not a regular file"},
        {{"--sim", "flash", folder + "/folder.ihx"}, 1, "cannot read " + folder + "/folder.ihx: it is a folder"},
        {{"--sim", "flash", huge}, 1, "cannot read " + huge + ": it is larger than 64 MB"},
        {{"--sim", "debug", kSample, "--no-flash", "-x", "/dev/zero"},
         1,
         "cannot read the script /dev/zero: it is not a regular file"},
        {{"--sim", "debug", kSample, "--no-flash", "-x", script},
         1,
         "cannot read the script " + script + ": it is not a regular file"},
        {{"--sim", "debug", kSample, "--no-flash", "-x", folder},
         1,
         "cannot read the script " + folder + ": it is a folder"},
        // The download needs no symbols: it goes on, saying why there are none.
        {{"--sim", "flash", folder + "/cdbfolder/blinky.ihx"},
         0,
         "cannot read " + folder + "/cdbfolder/blinky.cdb: it is a folder; going on without symbols"},
        {{"--sim", "flash", folder + "/cdbzero/blinky.ihx"},
         0,
         "cannot read " + folder + "/cdbzero/blinky.cdb: it is not a regular file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--plain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = RunZelkar(args, "print 1\n");
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << ":\n" << result.Both().substr(0, 2000);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << shown << " said:\n" << result.Both().substr(0, 2000);
        EXPECT_EQ(result.err.find("internal error"), std::string::npos) << shown << ": " << result.err;
    }
}

// Commands from standard input: a stream without line ends is no script.
TEST(HostileFiles, AScriptWithoutLineEndsStopsAtItsFirstMegabyte) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--sim", "--plain", "debug", kSample, "--no-flash"},
          std::vector<std::string>{"--sim", "--plain", "debug", kSample, "--no-flash", "-x", "-"}}) {
        const Result result = RunZelkar(args, "", "", "/dev/zero");
        EXPECT_EQ(result.exitCode, 1) << result.Both().substr(0, 2000);
        EXPECT_NE(result.err.find("line 1 of the script is longer than 1 MB"), std::string::npos)
            << result.Both().substr(0, 2000);
    }
}

// list reads the program's source; a FIFO in its place lists nothing
// instead of waiting for a writer.
TEST(HostileFiles, ListingASourceThatIsAFifoDoesNotWait) {
    const std::string folder = Folder("source");
    for (const char* ending : {".ihx", ".cdb"}) {
        fs::copy_file(std::string(ZELKAR_SAMPLE_DIR) + "/blinky" + ending, folder + "/blinky" + ending);
    }
    Fifo(folder, "blinky.c");
    const Result result = RunZelkar({"--sim", "--plain", "debug", folder + "/blinky.ihx", "--no-flash"}, "list main\n");
    EXPECT_NE(result.exitCode, -1) << "zelkar hung or crashed:\n" << result.Both();
    EXPECT_NE(result.err.find("cannot read " + folder + "/blinky.c"), std::string::npos) << result.Both();
}

// Debug Adapter Protocol messages as a client frames them.
std::string Framed(const std::string& json) {
    return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
}

// A launch whose program or .cdb is no regular file is refused in words,
// and /dev/stdin is never read as a HEX file (it is the adapter's own
// protocol stream).
TEST(HostileFiles, TheAdaptersLaunchRefusesWhatIsNoRegularFile) {
    const std::string folder = Folder("launch");
    const std::string fifo = Fifo(folder, "program.ihx");
    const std::string cdbFifo = Fifo(folder, "other.cdb");
    struct Case {
        std::string arguments;
        std::string says;
    } const cases[] = {
        {R"("program":"/dev/zero")", "cannot read /dev/zero: it is not a regular file"},
        {R"("program":"/dev/stdin")", "cannot read /dev/stdin: it is not a regular file"},
        {R"("program":")" + fifo + R"(")", "cannot read " + fifo + ": it is not a regular file"},
        {R"("program":")" + kSample + R"(","cdb":")" + folder + R"(")", "cannot read " + folder + ": it is a folder"},
        {R"("program":")" + kSample + R"(","cdb":"/dev/zero")", "cannot read /dev/zero: it is not a regular file"},
        {R"("program":")" + kSample + R"(","cdb":")" + cdbFifo + R"(")",
         "cannot read " + cdbFifo + ": it is not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string session =
            Framed(R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"test"}})") +
            Framed(R"({"seq":2,"type":"request","command":"launch","arguments":{)" + c.arguments +
                   R"(,"probe":"sim"}})") +
            Framed(R"({"seq":3,"type":"request","command":"disconnect"})");
        const Result result = RunZelkar({"dap"}, session);
        EXPECT_EQ(result.exitCode, 0) << c.arguments << ":\n" << result.Both().substr(0, 3000);
        const std::size_t launch = result.out.find(R"("command":"launch")");
        ASSERT_NE(launch, std::string::npos) << c.arguments << ":\n" << result.Both().substr(0, 3000);
        EXPECT_NE(result.out.find(c.says), std::string::npos) << c.arguments << ":\n" << result.out.substr(0, 3000);
        EXPECT_NE(result.out.find(R"("command":"disconnect")"), std::string::npos) << result.out.substr(0, 3000);
    }
}

// sdcc writes a pointer to _Bool and a function returning one with no base
// ("{3}DG,:S", "{2}DF,:S"); such a symbol reads with what is known of its
// type, and the rest of the file with it.
TEST(HostileDebugFiles, BoolPointersAndReturnsReadAndFlash) {
    const Result flash = RunZelkar({"--sim", "--plain", "flash", kBoolProgram});
    EXPECT_EQ(flash.exitCode, 0) << flash.Both();
    EXPECT_NE(flash.out.find("Flashed " + kBoolProgram), std::string::npos) << flash.Both();
    const Result debug = RunZelkar({"--sim", "--plain", "debug", kBoolProgram, "-c", "break main", "-c", "go", "-c",
                                    "print counter", "-c", "print readyFlag", "-c", "print where.y"});
    EXPECT_EQ(debug.exitCode, 0) << debug.Both();
    for (const char* said : {"Symbols from bool_pointers.cdb", "counter = 7", "readyFlag = 0x", "where.y = 4"}) {
        EXPECT_NE(debug.out.find(said), std::string::npos) << said << " in\n" << debug.Both();
    }
}

// A .cdb the reader cannot take at all costs the symbols, never the
// download; a member offset no memory reaches is no address to wrap to.
TEST(HostileDebugFiles, ADamagedCdbNeverStopsADownloadNorWrapsAnAddress) {
    const std::string folder = Folder("cdb");
    const std::string cdb = ReadFile(std::string(ZELKAR_TOOL_PROGRAMS) + "/bool_pointers.cdb");
    fs::copy_file(kBoolProgram, folder + "/broken.ihx");
    WriteFile(folder + "/broken.cdb", "this is not a debug record\n" + cdb);
    const Result broken = RunZelkar({"--sim", "--plain", "flash", folder + "/broken.ihx"});
    EXPECT_EQ(broken.exitCode, 0) << broken.Both();
    EXPECT_NE(broken.err.find("broken.cdb: line 1: not a debug record; going on without symbols"), std::string::npos)
        << broken.Both();
    EXPECT_NE(broken.out.find("Flashed "), std::string::npos) << broken.Both();

    // where.y at offset 4294967295: 2 past it would be where.x again.
    fs::copy_file(kBoolProgram, folder + "/offset.ihx");
    const std::string member = "({2}S:S$y$";
    std::string damaged = cdb;
    const std::size_t at = damaged.find(member);
    ASSERT_NE(at, std::string::npos) << cdb;
    damaged.replace(at, member.size(), "({4294967295}S:S$y$");
    WriteFile(folder + "/offset.cdb", damaged);
    const Result offset = RunZelkar(
        {"--sim", "--plain", "debug", folder + "/offset.ihx", "-c", "break main", "-c", "go", "-c", "print where.y"});
    EXPECT_NE(offset.Both().find("member \"y\" of \"where\" lies at offset 4294967295, past the end of its memory"),
              std::string::npos)
        << offset.Both();
    EXPECT_EQ(offset.out.find("where.y = "), std::string::npos) << offset.Both();
}

// A session in a pseudo-terminal with HOME in a folder of the test's own:
// types the commands, quits, and gives back everything it showed.
std::string TerminalSession(const std::string& home, const std::vector<std::string>& commands) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        execl(kZelkar.c_str(), kZelkar.c_str(), "--sim", "debug", kSample.c_str(), "--no-flash",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    const auto prompts = [&] {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = seen.find("(zelkar) ", at)) != std::string::npos; at += 9) ++count;
        return count;
    };
    // Reads until done() or 30 s have passed.
    const auto waitFor = [&](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[1024];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return done();
    };
    std::vector<std::string> typed = commands;
    typed.emplace_back("quit");
    std::size_t answered = 0;
    for (const std::string& command : typed) {
        if (!waitFor([&] { return prompts() > answered; })) break;
        answered = prompts();
        const std::string keys = command + "\r";
        [[maybe_unused]] auto n = write(master, keys.data(), keys.size());
    }
    waitFor([&] { return seen.find("Session ended") != std::string::npos; });
    // Whatever it still prints is drained, so that it can end.
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        pollfd fd{master, POLLIN, 0};
        char buffer[1024];
        if (poll(&fd, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) usleep(100000);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    return seen;
}

// ~/.zelkar_history is read and written only when it is libedit's own, and
// it keeps the last thousand commands however many were typed.
TEST(HostileHistory, AFileThatIsNotOursIsLeftAloneAndOursStaysBounded) {
    struct Foreign {
        std::string text;
        const char* says;
    } const foreign[] = {
        {"my notes, not a history\nprint 1\n", "is not a history zelkar wrote; leaving it alone"},
        {"_HiStOrY_V2_\n" + std::string(2 << 20, 'n') + "\n",
         "is larger than any history zelkar writes; leaving it alone"},
    };
    for (const Foreign& f : foreign) {
        const std::string home = Folder("history_foreign");
        WriteFile(home + "/.zelkar_history", f.text);
        const std::string shown = TerminalSession(home, {"print 6*7", "print 7*8"});
        EXPECT_TRUE(ReadFile(home + "/.zelkar_history") == f.text) << f.says << ": the file was replaced";
        const std::size_t said = shown.find(f.says);
        EXPECT_NE(said, std::string::npos) << shown;
        EXPECT_EQ(shown.find(f.says, said + 1), std::string::npos) << "said more than once:\n" << shown;
        EXPECT_NE(shown.find("7*8 = 56"), std::string::npos) << shown;
    }

    const std::string fifoHome = Folder("history_fifo");
    Fifo(fifoHome, ".zelkar_history");
    const std::string fifoShown = TerminalSession(fifoHome, {"print 6*7"});
    EXPECT_NE(fifoShown.find("6*7 = 42"), std::string::npos) << fifoShown;

    const std::string ours = Folder("history_ours");
    std::string history = "_HiStOrY_V2_\n";
    for (int i = 0; i < 3000; ++i) history += "print\\040" + std::to_string(i) + "\n";
    WriteFile(ours + "/.zelkar_history", history);
    const std::string oursShown = TerminalSession(ours, {"print 123456"});
    const std::string kept = ReadFile(ours + "/.zelkar_history");
    EXPECT_EQ(kept.rfind("_HiStOrY_V2_\n", 0), 0u) << kept.substr(0, 200);
    EXPECT_NE(kept.find("print\\040123456"), std::string::npos)
        << kept.substr(kept.size() > 300 ? kept.size() - 300 : 0);
    EXPECT_LE(std::count(kept.begin(), kept.end(), '\n'), 1001) << "the history grows without bound";
}

}  // namespace

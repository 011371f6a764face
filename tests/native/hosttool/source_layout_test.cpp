// The zelkar program finding a program's sources where sdcc users keep
// them: a project with src/ and build/ (sdcc run in the project's folder or
// in build/), sources in the current folder or in folders the user names,
// and sources it cannot find, where a stop still says where it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kZelkar = ZELKAR_TOOL_BINARY;
const std::string kLayouts = ZELKAR_SOURCE_LAYOUTS;

struct Result {
    int exitCode = -1;
    std::string out, err;
    std::string Both() const { return out + err; }
};

// Runs zelkar in folder `cwd` with these arguments; killed after 60 s so
// that a hang fails the test instead of stalling it.
Result RunZelkar(const std::vector<std::string>& args, const std::string& cwd) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    std::vector<char*> argv{const_cast<char*>(kZelkar.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1], none}) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("HOME", cwd.c_str(), 1);
        execv(kZelkar.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Result result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 200) <= 0) continue;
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

std::vector<std::string> SourceLines() {
    std::ifstream in(kLayouts + "/from_root/src/nested.c");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A folder of this test's own, empty.
std::string Scratch(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("zelkar-sources-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.lexically_normal().string();
}

// The commands that stop in twice() and step on from there, one -c each.
std::vector<std::string> StopAndStep(const std::string& hex, std::vector<std::string> first = {}) {
    std::vector<std::string> args{"--sim", "--plain", "debug", hex};
    for (const std::string& command : first) args.insert(args.end(), {"-c", command});
    for (const char* command : {"break twice", "go", "next", "next", "list"}) args.insert(args.end(), {"-c", command});
    return args;
}

// The lines a stop or step shows ("27\t..."), by line number.
std::vector<std::pair<unsigned, std::string>> ShownLines(const std::string& out) {
    std::vector<std::pair<unsigned, std::string>> shown;
    static const std::regex kShown("^(\\d+)\\t(.*)$");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_match(line, match, kShown)) shown.emplace_back(std::stoul(match[1]), match[2]);
    }
    return shown;
}

// Each stop and step showed its line's text from nested.c, and list showed
// the lines around the last.
void ExpectSourceShown(const Result& result) {
    ASSERT_EQ(result.exitCode, 0) << result.Both();
    const std::vector<std::string> source = SourceLines();
    const auto shown = ShownLines(result.out);
    ASSERT_EQ(shown.size(), 3u) << "the stop and both steps show a line:\n" << result.Both();
    for (const auto& [number, text] : shown) {
        ASSERT_TRUE(number >= 1 && number <= source.size()) << result.Both();
        EXPECT_EQ(text, source[number - 1]) << "line " << number << ":\n" << result.Both();
    }
    const unsigned last = shown.back().first;
    EXPECT_NE(result.out.find("=> " + std::to_string(last) + "\t" + source[last - 1] + "\n"), std::string::npos)
        << result.Both();
    EXPECT_EQ(result.Both().find("not found"), std::string::npos) << result.Both();
}

struct Layout {
    const char* name;
    const char* project;  // below the layouts folder
    bool runInProject;    // zelkar started in the project's folder, else elsewhere
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class ProjectLayout : public ::testing::TestWithParam<Layout> {};

// The .cdb names nested.c only; the .asm has the path sdcc was given
// (src/nested.c, ../src/nested.c), from wherever sdcc ran.
TEST_P(ProjectLayout, StopsStepsAndListingsShowTheSourcesText) {
    const std::string project = kLayouts + "/" + GetParam().project;
    const std::string cwd = GetParam().runInProject ? project : Scratch("elsewhere");
    ExpectSourceShown(RunZelkar(StopAndStep(project + "/build/nested.ihx"), cwd));
}

INSTANTIATE_TEST_SUITE_P(Sdcc, ProjectLayout,
                         ::testing::Values(Layout{"SdccRunInTheProject_ZelkarInTheProject", "from_root", true},
                                           Layout{"SdccRunInTheProject_ZelkarElsewhere", "from_root", false},
                                           Layout{"SdccRunInBuild_ZelkarInTheProject", "from_build", true},
                                           Layout{"SdccRunInBuild_ZelkarElsewhere", "from_build", false}),
                         [](const ::testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// sdcc's output moved where the sources are not: the folder holding
// nested.c is found as the current folder or as one the user names.
struct Found {
    const char* name;
    const char* options;  // "--source-dir" or "directory": how the sources' folder is named; "" for none
    bool runInSources;    // zelkar started in the sources' folder
};

void PrintTo(const Found& found, std::ostream* out) { *out << found.name; }

class MovedSources : public ::testing::TestWithParam<Found> {};

TEST_P(MovedSources, AreFoundInTheFoldersSearched) {
    const std::string root = Scratch(GetParam().name);
    fs::copy(kLayouts + "/from_root/build", root + "/out");
    fs::create_directories(root + "/sources");
    fs::copy_file(kLayouts + "/from_root/src/nested.c", root + "/sources/nested.c");
    const std::string options = GetParam().options;
    std::vector<std::string> first;
    if (options == "directory") first.push_back("directory " + root + "/sources");
    std::vector<std::string> args = StopAndStep(root + "/out/nested.ihx", first);
    if (options == "--source-dir") args.insert(args.begin() + 3, {"--source-dir", "../sources"});
    const Result result = RunZelkar(args, GetParam().runInSources ? root + "/sources" : root + "/out");
    ExpectSourceShown(result);
}

INSTANTIATE_TEST_SUITE_P(Folders, MovedSources,
                         ::testing::Values(Found{"InTheCurrentFolder", "", true},
                                           Found{"InASourceDirGivenRelative", "--source-dir", false},
                                           Found{"InADirectoryAdded", "directory", false}),
                         [](const ::testing::TestParamInfo<Found>& param) { return std::string(param.param.name); });

// Without its source a stop still shows the function, the file and the
// line, saying once where it looked; list says the same.
TEST(MissingSource, StopsAndStepsStillShowFunctionFileAndLine) {
    const std::string root = Scratch("missing");
    fs::copy(kLayouts + "/from_root/build", root + "/build");
    const Result result = RunZelkar(StopAndStep(root + "/build/nested.ihx"), root);
    EXPECT_EQ(result.exitCode, 1) << "list fails:\n" << result.Both();
    const auto shown = ShownLines(result.out);
    ASSERT_EQ(shown.size(), 3u) << "the stop and both steps show a line:\n" << result.Both();
    const std::string looked = " (source not found: looked for nested.c in " + root + "/build, " + root + "/src";
    EXPECT_EQ(shown[0].second.substr(0, std::string("in twice () at nested.c").size() + looked.size()),
              "in twice () at nested.c" + looked)
        << result.Both();
    EXPECT_NE(shown[0].second.find("\"directory DIR\" adds a folder)"), std::string::npos) << result.Both();
    EXPECT_EQ(shown[1].second.rfind("in ", 0), 0u) << result.Both();
    EXPECT_EQ(shown[1].second.find("not found"), std::string::npos) << "said once:\n" << result.Both();
    EXPECT_EQ(shown[2].second, "in main () at nested.c") << result.Both();
    EXPECT_NE(result.err.find("error: source not found: looked for nested.c in " + root + "/build"), std::string::npos)
        << result.Both();
}

// directory lists where sources are looked for, the added ones in order;
// a folder that is not there is refused in words.
TEST(SourceFolders, DirectoryListsThemAndRefusesWhatIsNoFolder) {
    const std::string root = Scratch("listed");
    fs::create_directories(root + "/one");
    fs::create_directories(root + "/two");
    const std::string hex = kLayouts + "/from_root/build/nested.ihx";
    const Result listed = RunZelkar({"--sim", "--plain", "debug", hex, "--no-flash", "--source-dir", root + "/one",
                                     "-c", "directory two", "-c", "directory"},
                                    root);
    ASSERT_EQ(listed.exitCode, 0) << listed.Both();
    const std::string order = "then in\n  " + root + "/one\n  " + root + "/two\n  " + root + " (the current folder)\n";
    const std::size_t first = listed.out.find(order);
    ASSERT_NE(first, std::string::npos) << listed.Both();
    EXPECT_NE(listed.out.find(order, first + 1), std::string::npos) << "directory alone lists them again\n"
                                                                    << listed.Both();

    const Result refused = RunZelkar({"--sim", "--plain", "debug", hex, "--no-flash", "-c", "directory nowhere"}, root);
    EXPECT_EQ(refused.exitCode, 1) << refused.Both();
    EXPECT_NE(refused.err.find("directory: \"nowhere\" is not a folder"), std::string::npos) << refused.Both();

    const Result usage = RunZelkar({"--sim", "--plain", "debug", hex, "--source-dir", "nowhere"}, root);
    EXPECT_EQ(usage.exitCode, 2) << usage.Both();
    EXPECT_NE(usage.err.find("nowhere"), std::string::npos) << usage.Both();
}

}  // namespace

// Which source file the adapter names for a frame, on a project laid out
// with src/ and build/ and on sources moved away from sdcc's output: the
// found file's absolute path, or the file's name alone, said once, when it
// is nowhere it was looked for.
#include <unistd.h>

#include <filesystem>

#include "adapter_fixture.h"

namespace zelkar::dap {
namespace {

namespace fs = std::filesystem;

using test::AdapterSession;

const std::string kLayouts = ZELKAR_SOURCE_LAYOUTS;

std::string Scratch(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("zelkar-dap-sources-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.lexically_normal().string();
}

// sdcc's output of the src/ + build/ project copied to ROOT/out, its source
// to ROOT/sources: nothing in sdcc's files leads from one to the other.
std::string MovedApart(const std::string& root) {
    fs::copy(kLayouts + "/from_root/build", root + "/out");
    fs::create_directories(root + "/sources");
    fs::copy_file(kLayouts + "/from_root/src/nested.c", root + "/sources/nested.c");
    return root + "/out/nested.ihx";
}

class SourcePaths : public AdapterSession {
protected:
    // Launched, stopped at main: the innermost frame.
    Json StoppedFrame(const Json& launch) {
        Launch(launch);
        Request("configurationDone");
        EXPECT_EQ(Event("stopped")["body"]["reason"], "entry");
        return TopFrame();
    }
    Json TopFrame() {
        const Json trace = Request("stackTrace", {{"threadId", 1}});
        EXPECT_TRUE(trace["success"]) << trace.dump();
        return trace["body"]["stackFrames"][0];
    }
    // The frame names this file, by its absolute path as one names it.
    static void ExpectPath(const Json& frame, const std::string& file) {
        ASSERT_TRUE(frame["source"].contains("path")) << frame.dump();
        const std::string path = frame["source"]["path"];
        EXPECT_TRUE(fs::path(path).is_absolute()) << path;
        EXPECT_EQ(fs::path(path), fs::path(path).lexically_normal()) << path;
        EXPECT_TRUE(fs::equivalent(path, file)) << path;
        EXPECT_EQ(frame["source"]["name"], "nested.c");
    }
};

struct Layout {
    const char* name;
    const char* project;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class ProjectLayout : public SourcePaths, public ::testing::WithParamInterface<Layout> {};

TEST_P(ProjectLayout, FramesCarryTheSourcesAbsolutePath) {
    const std::string project = kLayouts + "/" + GetParam().project;
    const Json frame = StoppedFrame({{"program", project + "/build/nested.ihx"}});
    EXPECT_EQ(frame["name"], "main");
    ExpectPath(frame, project + "/src/nested.c");
    const Json disassembled =
        Request("disassemble", {{"memoryReference", frame["instructionPointerReference"]}, {"instructionCount", 1}});
    const Json location = disassembled["body"]["instructions"][0]["location"];
    ASSERT_TRUE(location.contains("path")) << disassembled.dump();
    EXPECT_EQ(location["path"], frame["source"]["path"]);
}

INSTANTIATE_TEST_SUITE_P(Sdcc, ProjectLayout,
                         ::testing::Values(Layout{"SdccRunInTheProject", "from_root"},
                                           Layout{"SdccRunInBuild", "from_build"}),
                         [](const ::testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// The launch names where the sources are: sourceDirs (relative to cwd), or
// cwd itself as the workspace.
struct Named {
    const char* name;
    Json (*launch)(const std::string& root);
};

void PrintTo(const Named& named, std::ostream* out) { *out << named.name; }

class LaunchFolders : public SourcePaths, public ::testing::WithParamInterface<Named> {};

TEST_P(LaunchFolders, FindMovedSources) {
    const std::string root = Scratch(GetParam().name);
    Json launch = GetParam().launch(root);
    launch["program"] = MovedApart(root);
    ExpectPath(StoppedFrame(launch), root + "/sources/nested.c");
    EXPECT_EQ(AllOutput().find("not found"), std::string::npos) << AllOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchFolders,
    ::testing::Values(Named{"SourceDirsFromTheCwd",
                            [](const std::string& root) {
                                return Json{{"cwd", root}, {"sourceDirs", Json::array({"missing", "sources"})}};
                            }},
                      Named{"SourceDirsAbsolute",
                            [](const std::string& root) {
                                return Json{{"sourceDirs", Json::array({root + "/sources"})}};
                            }},
                      Named{"TheCwdAsWorkspace",
                            [](const std::string& root) {
                                return Json{{"cwd", root + "/sources"}};
                            }}),
    [](const ::testing::TestParamInfo<Named>& param) { return std::string(param.param.name); });

// Nowhere to be found: the frame keeps its function, file and line without
// a path, the console is told once where it was looked for, and a
// directory typed in the debug console finds it.
TEST_F(SourcePaths, ASourceNotFoundIsSaidOnceAndTheConsoleCanAddItsFolder) {
    const std::string root = Scratch("missing");
    const Json frame = StoppedFrame({{"program", MovedApart(root)}});
    EXPECT_EQ(frame["name"], "main");
    EXPECT_EQ(frame["source"]["name"], "nested.c");
    EXPECT_FALSE(frame["source"].contains("path")) << frame.dump();
    EXPECT_EQ(frame["source"]["presentationHint"], "deemphasize");
    EXPECT_GT(frame["line"].get<int>(), 0);
    EXPECT_EQ(TopFrame(), frame);
    const std::string said = "source not found: looked for nested.c in " + root + "/out";
    const std::string output = AllOutput();
    const std::size_t first = output.find(said);
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(said, first + 1), std::string::npos) << "said once:\n" << output;

    const Json added = Request("evaluate", {{"expression", "> directory " + root + "/sources"}, {"context", "repl"}});
    EXPECT_TRUE(added["success"]) << added.dump();
    ExpectPath(TopFrame(), root + "/sources/nested.c");
}

TEST_F(SourcePaths, SourceDirsMustBeFolderNames) {
    Request("initialize", {{"adapterID", "zelkar"}});
    const Json refused =
        Request("launch", {{"program", kLayouts + "/from_root/build/nested.ihx"}, {"sourceDirs", "src"}});
    EXPECT_FALSE(refused["success"]);
    EXPECT_EQ(refused["message"], "\"sourceDirs\" has the wrong type");
    const std::string root = Scratch("not-folders");
    Launch({{"program", kLayouts + "/from_root/build/nested.ihx"},
            {"cwd", root},
            {"sourceDirs", Json::array({"nowhere"})}});
    EXPECT_NE(AllOutput().find("zelkar: \"nowhere\" is not a folder; sources are not looked for there"),
              std::string::npos)
        << AllOutput();
}

}  // namespace
}  // namespace zelkar::dap

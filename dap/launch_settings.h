// What a launch or attach request asks for, read from its arguments with
// the defaults a user expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debuginfo/debug_info.h"

namespace zelkar::dap {

struct LaunchSettings {
    std::string program;  // the Intel HEX file
    std::string cdb;      // default: beside the program
    bool simulated = true;
    std::uint16_t chipId = 0x4820;
    std::uint32_t clockHz = 0;
    std::string options = "-S1 -B115200 -O1792";
    bool flash = true;
    bool stopOnEntry = false;
    bool runToMain = true;
    bool noDebug = false;
    std::vector<std::string> sourceDirs;  // more folders to look for sources in
    std::string cwd;                      // the workspace: sources are looked for there too
};

inline constexpr std::size_t kMaxOptionsLength = 200;

// nullopt with the reason a user can act on ("program" missing, a field of
// the wrong type, an unknown probe).
std::optional<LaunchSettings> ReadLaunchSettings(const nlohmann::json& arguments, bool attach, std::string* error);

// Where the launch asks sources to be looked for: sourceDirs (relative ones
// from cwd when it is given), then cwd as the workspace, absolute. Each of
// them that is no folder is left out and named in *notFolders.
tool::SourceFolders SourceFoldersOf(const LaunchSettings& settings, std::vector<std::string>* notFolders);

}  // namespace zelkar::dap

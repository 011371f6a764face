/*
 * Turns the JSON arguments of a launch or attach request into checked settings, and resolves the
 * folders to look for sources in. An absent or null field keeps its default; the first field that
 * fails ends the reading, with the reason in *error and no settings returned. The folders come
 * from a separate call on settings already read, where a bad folder is reported without stopping
 * the others.
 */
#include "dap/launch_settings.h"

#include <strings.h>

#include <filesystem>

#include "hosttool/probe/simulated_chip.h"

namespace zelkar::dap {

namespace {

// get<T>() throws before the assignment when the JSON type does not fit, so into keeps its default
// then too.
template <typename T>
bool Take(const nlohmann::json& arguments, const char* name, T& into, std::string* error) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) return true;
    try {
        into = found->get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        *error = std::string("\"") + name + "\" has the wrong type";
        return false;
    }
}

// A crystal an 8051 runs at; absent or null keeps the chip's usual one.
bool TakeClock(const nlohmann::json& arguments, std::uint32_t& into, std::string* error) {
    const auto found = arguments.find("clock");
    if (found == arguments.end() || found->is_null()) return true;
    if (!found->is_number()) {
        *error = "\"clock\" has the wrong type";
        return false;
    }
    // Checked as a double before the cast below, since converting a value outside the range of
    // uint32_t is undefined.
    const double hz = found->get<double>();
    if (std::string problem = tool::ClockProblem("\"clock\"", hz); !problem.empty()) {
        *error = std::move(problem);
        return false;
    }
    into = static_cast<std::uint32_t>(hz);
    return true;
}

}  // namespace

std::optional<LaunchSettings> ReadLaunchSettings(const nlohmann::json& arguments, bool attach, std::string* error) {
    LaunchSettings settings;
    // find() on a JSON array or string gives end(), so without this check every field would count
    // as absent and the user would be told of a missing program instead.
    if (!arguments.is_object()) {
        *error = "the arguments are not an object";
        return std::nullopt;
    }
    std::string probe = "sim", chip = "4820";
    // The chain stops at the first failure, so *error tells of that field. A chip given as the
    // number 4820 rather than a string has the wrong type.
    if (!Take(arguments, "program", settings.program, error) || !Take(arguments, "cdb", settings.cdb, error) ||
        !Take(arguments, "probe", probe, error) || !Take(arguments, "chip", chip, error) ||
        !TakeClock(arguments, settings.clockHz, error) || !Take(arguments, "options", settings.options, error) ||
        !Take(arguments, "flash", settings.flash, error) ||
        !Take(arguments, "stopOnEntry", settings.stopOnEntry, error) ||
        !Take(arguments, "runToMain", settings.runToMain, error) ||
        !Take(arguments, "noDebug", settings.noDebug, error) ||
        !Take(arguments, "sourceDirs", settings.sourceDirs, error) || !Take(arguments, "cwd", settings.cwd, error)) {
        return std::nullopt;
    }
    // The IDE keeps the option string in a short text field; the driver
    // cuts a longer one (zelkar --options refuses it the same way).
    if (settings.options.size() > kMaxOptionsLength) {
        *error = "\"options\" is longer than " + std::to_string(kMaxOptionsLength) + " characters";
        return std::nullopt;
    }
    // Has to follow the reading above: an attach clears flash even when its arguments set it.
    if (attach) settings.flash = false;
    if (settings.program.empty()) {
        *error = "\"program\" names no Intel HEX file";
        return std::nullopt;
    }
    if (probe != "sim" && probe != "usb") {
        *error = "\"probe\" is \"sim\" or \"usb\", not \"" + probe + "\"";
        return std::nullopt;
    }
    settings.simulated = probe == "sim";
    // Letter case is ignored, so "5c13" is taken too; the probe names above must match exactly.
    if (strcasecmp(chip.c_str(), "4820") == 0) {
        settings.chipId = 0x4820;
    } else if (strcasecmp(chip.c_str(), "5C13") == 0) {
        settings.chipId = 0x5C13;
    } else {
        *error = "\"chip\" is 4820 or 5C13, not \"" + chip + "\"";
        return std::nullopt;
    }
    return settings;
}

tool::SourceFolders SourceFoldersOf(const LaunchSettings& settings, std::vector<std::string>* notFolders) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from = settings.cwd.empty() ? fs::current_path(error) : fs::absolute(settings.cwd, error);
    const auto folder = [&](const std::string& named) -> std::optional<std::string> {
        std::error_code failed;
        // An absolute name replaces from in the join, a relative one extends it: with from /work,
        // "../lib" becomes /lib. Only the text is normalised; symbolic links are not followed.
        const fs::path path = (from / named).lexically_normal();
        if (fs::is_directory(path, failed)) return path.string();
        notFolders->push_back(named);
        return std::nullopt;
    };
    tool::SourceFolders folders;
    for (const std::string& named : settings.sourceDirs) {
        if (const auto found = folder(named)) folders.added.push_back(*found);
    }
    if (!settings.cwd.empty()) folders.workspace = folder(settings.cwd).value_or("");
    return folders;
}

}  // namespace zelkar::dap

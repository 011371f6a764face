// zelkar-drive's TOOLS.INI reader and writer on any bytes. The input is a
// choice byte, then the file. The choice picks a section, a key and a value
// from small tables (names the installer writes and awkward ones) and
// whether the whole installation runs on the file.
//
// Checks, against a model of what the profile functions read written a
// second way (tools_ini_model.h: the file parsed into sections and keys
// first, looked up after):
// - ReadProfileValue agrees with the model for every section and key name
//   the file holds and for the chosen ones;
// - WriteProfileValue changes one line, or adds one or two, and leaves every
//   other line byte for byte (a last line without a line end may gain one);
// - the written key then reads back as the profile functions read the value
//   written, and every other key reads as before;
// - InstallDriver on the file (through the Linux system, on real files)
//   succeeds, puts the driver and the device database at the first key that
//   is free or already theirs, and leaves every other key as it was; a file
//   with a UTF-16 byte-order mark stays UTF-16, and one of an odd length is
//   refused and left alone.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/driver_install.h"
#include "installer/posix/posix_install_system.h"
#include "installer/posix/profile_text.h"
#include "installer/posix/utf8_text.h"
#include "fuzz/tools_ini_model.h"

namespace {

using zelkar::installer::ReadProfileValue;
using zelkar::installer::WriteProfileValue;

using namespace tools_ini_model;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    tools_ini_model::Fail("tools_ini_fuzzer", what, detail);
}

// --- The choices -----------------------------------------------------------

constexpr const char* kSections[] = {"C51", "UV2", "c51", " uv2 ", "ARM", "Zelkar Tools", "\xE4\xB8\xAD"};
constexpr const char* kKeys[] = {"TDRV0", "tdrv1", "CDB0", "K", " Path ", ";x", "\xE4\xB8\xAD"};
constexpr const char* kValues[] = {
    "BIN\\ZELKAR.dll(\"ZELKAR\")", "", "  padded  ", "\"quoted\"", "'", "a=b", "[C51]", "x\ry", "\"'",
};

template <typename T, std::size_t N>
const T& Pick(const T (&table)[N], unsigned choice) {
    return table[choice % N];
}

// --- Lines -----------------------------------------------------------------

// The file's lines with their '\n'.
std::vector<std::string> RawLines(std::string_view file) {
    std::vector<std::string> lines;
    while (!file.empty()) {
        const std::size_t newline = file.find('\n');
        const std::size_t length = newline == std::string_view::npos ? file.size() : newline + 1;
        lines.emplace_back(file.substr(0, length));
        file.remove_prefix(length);
    }
    return lines;
}

// The write changed one line or added one or two, and kept the rest.
void CheckOtherLinesKept(std::string_view before, std::string_view after, const std::string& entry) {
    if (before.substr(0, 3) == "\xEF\xBB\xBF") {
        if (after.substr(0, 3) != before.substr(0, 3)) Fail("the byte-order mark is gone");
        before.remove_prefix(3);
        after.remove_prefix(3);
    }
    const std::vector<std::string> in = RawLines(before), out = RawLines(after);
    std::size_t prefix = 0, suffix = 0;
    while (prefix < in.size() && prefix < out.size() && in[prefix] == out[prefix]) ++prefix;
    while (suffix + prefix < in.size() && suffix + prefix < out.size() &&
           in[in.size() - 1 - suffix] == out[out.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<std::string> removed(in.begin() + prefix, in.end() - suffix);
    std::vector<std::string> added(out.begin() + prefix, out.end() - suffix);
    // A last line without a line end that gains one before new lines.
    if (removed.size() == 1 && removed[0].back() != '\n' && !added.empty() &&
        (added[0] == removed[0] + "\n" || added[0] == removed[0] + "\r\n")) {
        removed.clear();
        added.erase(added.begin());
    }
    const auto isEntry = [&](const std::string& line) {
        return line == entry + "\n" || line == entry + "\r\n" || line == entry;
    };
    if (removed.size() == 1 && added.size() == 1) {
        if (!isEntry(added[0])) Fail("a replaced line is not the entry:", added[0]);
        const bool crlf = removed[0].size() >= 2 && removed[0].compare(removed[0].size() - 2, 2, "\r\n") == 0;
        const bool lf = !removed[0].empty() && removed[0].back() == '\n';
        if (added[0] != entry + (crlf ? "\r\n" : lf ? "\n" : "")) Fail("a replaced line lost its line end");
        return;
    }
    // The file held the entry already, line end and all: nothing to change.
    if (removed.empty() && added.empty()) return;
    if (!removed.empty() || added.empty() || added.size() > 2) Fail("lines other than the entry changed");
    if (!isEntry(added.back())) Fail("the added line is not the entry:", added.back());
}

// --- One write -------------------------------------------------------------

void CheckWrite(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    const std::vector<ModelSection> before = ModelLoad(file);
    const std::string written = WriteProfileValue(file, section, key, value);
    CheckOtherLinesKept(file, written, std::string(ModelTrim(key)) + "=" + value);
    const std::vector<ModelSection> after = ModelLoad(written);
    if (ModelRead(after, section, key) != ModelValue(std::string(ModelTrim(value)))) {
        Fail("the written key does not read back:", written);
    }
    for (const auto& [s, k] : ModelNames(before)) {
        if (ModelSameName(s, ModelTrim(section)) && ModelSameName(k, ModelTrim(key))) continue;
        if (ModelRead(after, s, k) != ModelRead(before, s, k)) Fail("another key changed:", s + "/" + k);
    }
}

void CheckRead(const std::string& file, const std::string& section, const std::string& key) {
    const std::vector<ModelSection> model = ModelLoad(file);
    for (const auto& [s, k] : ModelNames(model)) {
        if (ReadProfileValue(file, s, k).value_or("") != ModelRead(model, s, k)) {
            Fail("the reader disagrees with the profile functions on", s + "/" + k);
        }
    }
    if (ReadProfileValue(file, section, key).value_or("") != ModelRead(model, section, key)) {
        Fail("the reader disagrees with the profile functions on", section + "/" + key);
    }
}

// --- The installation --------------------------------------------------------

// A Keil folder and an installer folder of this process, made once.
struct Folders {
    std::filesystem::path keil, installer;
    Folders() {
        const char* shm = "/dev/shm";
        const std::filesystem::path base = std::filesystem::path(access(shm, W_OK) == 0 ? shm : "/tmp") /
                                           ("zelkar_tools_ini_" + std::to_string(getpid()));
        keil = base / "Keil";
        installer = base / "Zelkar Drive";
        std::filesystem::create_directories(keil / "C51" / "BIN");
        std::filesystem::create_directories(keil / "UV4");
        std::filesystem::create_directories(installer);
        std::ofstream(installer / "ZELKAR.dll") << "driver";
        std::ofstream(installer / "VEDI4.cdb") << "database";
    }
    ~Folders() {
        std::error_code ignored;
        std::filesystem::remove_all(keil.parent_path(), ignored);
    }
};

void CheckInstall(const std::string& file) {
    static Folders folders;
    const std::filesystem::path tools = folders.keil / "TOOLS.INI";
    std::ofstream(tools, std::ios::binary | std::ios::trunc) << file;
    zelkar::installer::PosixInstallSystem system;
    const zelkar::installer::InstallOutcome outcome =
        zelkar::installer::InstallDriver(system, Windows(folders.keil), Windows(folders.installer));
    std::ifstream in(tools, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A UTF-16 file of an odd length holds no text: it is left alone.
    const std::optional<std::string> before = ModelDecode(file);
    if (!before) {
        if (outcome.Succeeded() || text.str() != file) Fail("a file without a text was edited");
        return;
    }
    if (!outcome.Succeeded()) Fail("the installation failed:", std::to_string(static_cast<int>(outcome.result)));
    const bool utf16 = file.compare(0, 2, "\xFF\xFE") == 0 || file.compare(0, 2, "\xFE\xFF") == 0;
    if (utf16 && text.str().compare(0, 2, file, 0, 2) != 0) Fail("the file's encoding changed");
    const std::optional<std::string> after = ModelDecode(text.str());
    if (!after) Fail("the installation left a file without a text");
    CheckInstalled("tools_ini_fuzzer", ModelLoad(*before), ModelLoad(*after));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned choice = data[0];
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string section = Pick(kSections, choice), key = Pick(kKeys, choice / 7);
    const std::string value = Pick(kValues, choice / 49 + choice);
    CheckRead(file, section, key);
    CheckWrite(file, section, key, value);
    // Files on disk are slow: one input in four installs.
    if (choice % 4 == 0) CheckInstall(file);
    return 0;
}

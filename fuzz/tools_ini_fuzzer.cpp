// zelkar-drive's TOOLS.INI reader and writer on any bytes. The input is a
// choice byte, then the file. The choice picks a section, a key and a value
// from small tables (names the installer writes and awkward ones) and
// whether the whole installation runs on the file.
//
// Checks, against a model of what the profile functions read written here a
// second way (the file parsed into sections and keys first, looked up
// after):
// - ReadProfileValue agrees with the model for every section and key name
//   the file holds and for the chosen ones;
// - WriteProfileValue changes one line, or adds one or two, and leaves every
//   other line byte for byte (a last line without a line end may gain one);
// - the written key then reads back as the profile functions read the value
//   written, and every other key reads as before;
// - InstallDriver on the file (through the Linux system, on real files)
//   succeeds, puts the driver and the device database at the first key that
//   is free or already theirs, and leaves every other key as it was.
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

namespace {

using zelkar::installer::ReadProfileValue;
using zelkar::installer::WriteProfileValue;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "tools_ini_fuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

// --- The model -------------------------------------------------------------
// GetPrivateProfileString as documented and as Wine's (Keil's on Linux)
// reads a file, checked against Wine by the Windows tests: lines end at
// '\n'; spaces (^Z too) around a line, a name or a value do not count; a
// line "[...]" (to its last ']') starts a section; other lines are keys up
// to their first '='; names are C strings compared without regard to ASCII
// letter case; the first section of a name, and the first key in it, count;
// a UTF-8 byte-order mark is skipped. Letter case beyond ASCII, code pages
// and UTF-16 files are not modelled.

bool ModelSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string_view ModelTrim(std::string_view text) {
    while (!text.empty() && ModelSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && ModelSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string CString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

bool ModelSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

struct ModelKey {
    std::string name;
    std::optional<std::string> value;  // none: a line without '='
};
struct ModelSection {
    std::string name;  // empty: the lines before the first section, or "[]"
    std::vector<ModelKey> keys;
};

std::vector<ModelSection> ModelLoad(std::string_view file) {
    if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
    std::vector<ModelSection> sections(1);
    while (!file.empty()) {
        const std::size_t newline = file.find('\n');
        std::string_view line = ModelTrim(file.substr(0, newline));
        file = newline == std::string_view::npos ? std::string_view() : file.substr(newline + 1);
        if (line.empty()) continue;
        if (line.front() == '[' && line.rfind(']') != std::string_view::npos) {
            sections.push_back({CString(ModelTrim(line.substr(1, line.rfind(']') - 1))), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        ModelKey key{CString(ModelTrim(line.substr(0, equals))), std::nullopt};
        if (equals != std::string_view::npos) key.value = CString(ModelTrim(line.substr(equals + 1)));
        sections.back().keys.push_back(std::move(key));
    }
    return sections;
}

// A value as read: one pair of matching enclosing quotes goes.
std::string ModelValue(std::string value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// What GetPrivateProfileString gives with an empty default: "" for a missing
// section or key and for a key without '='.
std::string ModelRead(const std::vector<ModelSection>& sections, std::string_view section, std::string_view key) {
    section = ModelTrim(section);
    key = ModelTrim(key);
    for (const ModelSection& s : sections) {
        if (s.name.empty() || !ModelSameName(s.name, section)) continue;
        for (const ModelKey& k : s.keys) {
            if (!ModelSameName(k.name, key)) continue;
            return k.value ? ModelValue(*k.value) : std::string();
        }
        return {};  // only the first section of a name counts
    }
    return {};
}

// Every (section, key) the file names, as names one could ask for.
std::set<std::pair<std::string, std::string>> ModelNames(const std::vector<ModelSection>& sections) {
    std::set<std::pair<std::string, std::string>> names;
    for (const ModelSection& s : sections) {
        for (const ModelKey& k : s.keys) {
            const std::string section(ModelTrim(s.name)), key(ModelTrim(k.name));
            if (!section.empty() && !key.empty()) names.emplace(section, key);
        }
    }
    return names;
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

std::u16string Windows(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return zelkar::installer::Utf16(text);
}

// The first n with "prefix"+n empty or exactly the value, as read before.
std::string ExpectedSlot(const std::vector<ModelSection>& model, const std::string& section, const std::string& prefix,
                         const std::string& value) {
    for (int n = 0;; ++n) {
        const std::string current = ModelRead(model, section, prefix + std::to_string(n));
        if (current.empty() || current == value) return prefix + std::to_string(n);
    }
}

void CheckInstall(const std::string& file) {
    static Folders folders;
    const std::filesystem::path tools = folders.keil / "TOOLS.INI";
    std::ofstream(tools, std::ios::binary | std::ios::trunc) << file;
    zelkar::installer::PosixInstallSystem system;
    const zelkar::installer::InstallOutcome outcome =
        zelkar::installer::InstallDriver(system, Windows(folders.keil), Windows(folders.installer));
    if (!outcome.Succeeded()) Fail("the installation failed:", std::to_string(static_cast<int>(outcome.result)));
    std::ifstream in(tools, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();

    const std::vector<ModelSection> before = ModelLoad(file), after = ModelLoad(text.str());
    const std::pair<std::string, std::string> entries[] = {
        {"C51", ExpectedSlot(before, "C51", "TDRV", "BIN\\ZELKAR.dll(\"ZELKAR\")")},
        {"UV2", ExpectedSlot(before, "UV2", "CDB", "UV4\\VEDI4.cdb(\"QX Custom Data Base\")")},
    };
    if (ModelRead(after, "C51", entries[0].second) != "BIN\\ZELKAR.dll(\"ZELKAR\")") Fail("no driver entry");
    if (ModelRead(after, "UV2", entries[1].second) != "UV4\\VEDI4.cdb(\"QX Custom Data Base\")") {
        Fail("no database entry");
    }
    for (const auto& [s, k] : ModelNames(before)) {
        bool written = false;
        for (const auto& [section, key] : entries)
            written = written || (ModelSameName(s, section) && ModelSameName(k, key));
        if (!written && ModelRead(after, s, k) != ModelRead(before, s, k))
            Fail("the installation changed", s + "/" + k);
    }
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

// What the profile functions read from a TOOLS.INI, written a second way
// for the installer's fuzzers: the file parsed into sections and keys
// first, looked up after.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/posix/utf8_text.h"

namespace tools_ini_model {

[[noreturn]] inline void Fail(const char* fuzzer, const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "%s: %s %s\n", fuzzer, what, detail.c_str());
    std::abort();
}

// GetPrivateProfileString as documented and as Wine's (Keil's on Linux)
// reads a file, checked against Wine by the Windows tests: lines end at
// '\n'; spaces (^Z too) around a line, a name or a value do not count; a
// line "[...]" (to its last ']') starts a section; other lines are keys up
// to their first '='; names are C strings compared without regard to ASCII
// letter case; the first section of a name, and the first key in it, count;
// a UTF-8 byte-order mark is skipped; a file with a UTF-16 one is UTF-16
// (ModelDecode). Letter case beyond ASCII and code pages are not modelled.

inline bool ModelSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

inline std::string_view ModelTrim(std::string_view text) {
    while (!text.empty() && ModelSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && ModelSpace(text.back())) text.remove_suffix(1);
    return text;
}

inline std::string CString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

inline bool ModelSameName(std::string_view a, std::string_view b) {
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

inline std::vector<ModelSection> ModelLoad(std::string_view file) {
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
inline std::string ModelValue(std::string value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// What GetPrivateProfileString gives with an empty default: "" for a missing
// section or key and for a key without '='.
inline std::string ModelRead(const std::vector<ModelSection>& sections, std::string_view section,
                             std::string_view key) {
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
inline std::set<std::pair<std::string, std::string>> ModelNames(const std::vector<ModelSection>& sections) {
    std::set<std::pair<std::string, std::string>> names;
    for (const ModelSection& s : sections) {
        for (const ModelKey& k : s.keys) {
            const std::string section(ModelTrim(s.name)), key(ModelTrim(k.name));
            if (!section.empty() && !key.empty()) names.emplace(section, key);
        }
    }
    return names;
}

// A file's text as the profile functions read it: one with a UTF-16
// byte-order mark holds UTF-16 (little-endian FF FE, big-endian FE FF),
// given here as UTF-8, a lone surrogate as its three bytes; nothing when it
// holds no whole number of UTF-16 units. Any other file is its own text.
inline std::optional<std::string> ModelDecode(std::string_view file) {
    const bool little = file.substr(0, 2) == "\xFF\xFE", big = file.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) return std::string(file);
    if (file.size() % 2 != 0) return std::nullopt;
    std::vector<char32_t> units;
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
        const auto a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
        units.push_back(little ? char32_t(a) | char32_t(b) << 8 : char32_t(a) << 8 | char32_t(b));
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + (c - 0xD800) * 0x400 + (units[++i] - 0xDC00);
        }
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            text += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            text += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                     char(0x80 | (c & 0x3F))};
        }
    }
    return text;
}

// The installer's two entries.
inline constexpr char kDriverValue[] = "BIN\\ZELKAR.dll(\"ZELKAR\")";
inline constexpr char kDatabaseValue[] = "UV4\\VEDI4.cdb(\"QX Custom Data Base\")";
inline constexpr int kSlots = 10000;

// What every (section, key) the file names reads as, looked up once: files
// with thousands of keys are checked as fast as small ones.
using ModelTable = std::map<std::pair<std::string, std::string>, std::string>;

inline std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

inline ModelTable ModelTableOf(const std::vector<ModelSection>& sections) {
    ModelTable table;
    std::set<std::string> seen;
    for (const ModelSection& s : sections) {
        if (s.name.empty() || !seen.insert(Folded(s.name)).second) continue;  // the first of a name counts
        for (const ModelKey& k : s.keys) {
            table.emplace(std::make_pair(Folded(s.name), Folded(k.name)), k.value ? ModelValue(*k.value) : "");
        }
    }
    return table;
}

inline std::string TableRead(const ModelTable& table, std::string_view section, std::string_view key) {
    const auto found = table.find({Folded(ModelTrim(section)), Folded(ModelTrim(key))});
    return found == table.end() ? std::string() : found->second;
}

// The first n below kSlots with "prefix"+n empty or exactly the value, as
// read before; empty when there is none.
inline std::string ExpectedSlot(const ModelTable& before, const std::string& section, const std::string& prefix,
                                const std::string& value) {
    for (int n = 0; n < kSlots; ++n) {
        const std::string current = TableRead(before, section, prefix + std::to_string(n));
        if (current.empty() || current == value) return prefix + std::to_string(n);
    }
    return {};
}

// Whether the installer has keys to write into the file.
inline bool HasFreeSlots(const ModelTable& before) {
    return !ExpectedSlot(before, "C51", "TDRV", kDriverValue).empty() &&
           !ExpectedSlot(before, "UV2", "CDB", kDatabaseValue).empty();
}

// After an installation: the driver and the database at their slots, every
// other key the file named as before. Fails with the fuzzer's name.
inline void CheckInstalled(const char* fuzzer, const std::vector<ModelSection>& beforeFile,
                           const std::vector<ModelSection>& afterFile) {
    const ModelTable before = ModelTableOf(beforeFile), after = ModelTableOf(afterFile);
    const std::pair<std::string, std::string> entries[] = {
        {"C51", ExpectedSlot(before, "C51", "TDRV", kDriverValue)},
        {"UV2", ExpectedSlot(before, "UV2", "CDB", kDatabaseValue)},
    };
    if (entries[0].second.empty() || entries[1].second.empty()) Fail(fuzzer, "installed without a free key");
    if (TableRead(after, "C51", entries[0].second) != kDriverValue) Fail(fuzzer, "no driver entry");
    if (TableRead(after, "UV2", entries[1].second) != kDatabaseValue) Fail(fuzzer, "no database entry");
    for (const auto& [names, value] : before) {
        bool written = false;
        for (const auto& [section, key] : entries) {
            written = written || (names.first == Folded(section) && names.second == Folded(key));
        }
        // Looked up as the file spells the names: a name may end in a
        // space that a NUL kept from being trimmed.
        const auto now = after.find(names);
        if (!written && (now == after.end() ? std::string() : now->second) != value) {
            Fail(fuzzer, "the installation changed", names.first + "/" + names.second);
        }
    }
}

// A Linux path in the installer's Windows spelling.
inline std::u16string Windows(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return zelkar::installer::Utf16(text);
}

}  // namespace tools_ini_model

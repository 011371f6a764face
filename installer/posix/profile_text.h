// TOOLS.INI on Linux, read and edited as the profile functions of Wine,
// under which Keil runs there, read it: lines end at '\n'; spaces (^Z too)
// around a line, a section's or key's name and a value do not count; a line
// that starts with '[' and holds a ']' opens the section named by what lies
// between the '[' and the last ']'; other lines are keys,
// named up to their first '='. Names match without regard to letter case;
// the names asked for are trimmed; the first section of a name and the
// first key in it count; a value read loses one pair of enclosing quotes; a
// NUL ends a name or value; a UTF-8 byte-order mark in front is skipped.
// A missing section is added at the end, a missing key after the last line
// of its section, a present one is replaced on its own line; every other
// line stays as it was, line ends included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelkar::installer {

// A profile's text, parsed once: reads are lookups, however many keys are
// asked for.
class ProfileDocument {
public:
    explicit ProfileDocument(const std::string& contents);

    // The key's value, or nothing when the section or key is missing.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    // Sets the key to value.
    void Write(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" (the last line)
    };
    // The first section of a name: its header line, its body [first, last),
    // and the first line of each key name in it.
    struct Section {
        std::size_t header = 0, first = 0, last = 0;
        std::unordered_map<std::string, std::size_t> keys;
    };
    void Index();

    std::string mark_;  // a UTF-8 byte-order mark, kept in front
    std::vector<Line> lines_;
    std::unordered_map<std::string, Section> sections_;  // by folded name
};

// The key's value, or nothing when the section or key is missing.
std::optional<std::string> ReadProfileValue(const std::string& contents, const std::string& section,
                                            const std::string& key);
// The contents with the key set to value.
std::string WriteProfileValue(const std::string& contents, const std::string& section, const std::string& key,
                              const std::string& value);

// How a TOOLS.INI is stored. The profile functions read and write a file
// that starts with a UTF-16 byte-order mark as UTF-16, any other as 8-bit
// text (a UTF-8 mark is part of that text).
enum class ProfileEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

struct DecodedProfile {
    ProfileEncoding encoding = ProfileEncoding::Bytes;
    std::string text;  // UTF-16 files as UTF-8, without their mark
};

// The file's text for reading and editing; nothing for a UTF-16 file of an
// odd length, which no text fits. Every UTF-16 file encodes back to its own
// bytes: a lone surrogate travels as the three bytes UTF-8 would give it.
std::optional<DecodedProfile> DecodeProfile(const std::string& bytes);
std::string EncodeProfile(const DecodedProfile& profile);

}  // namespace zelkar::installer

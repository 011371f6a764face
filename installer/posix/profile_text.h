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

#include <optional>
#include <string>

namespace zelkar::installer {

// The key's value, or nothing when the section or key is missing.
std::optional<std::string> ReadProfileValue(const std::string& contents, const std::string& section,
                                            const std::string& key);
// The contents with the key set to value.
std::string WriteProfileValue(const std::string& contents, const std::string& section, const std::string& key,
                              const std::string& value);

}  // namespace zelkar::installer

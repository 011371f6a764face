// TOOLS.INI on Linux, edited as the Windows profile functions edit it where
// the installer relies on them: section and key names match without regard
// to letter case, values are trimmed (and lose one pair of enclosing
// quotes) when read, a missing section is added at the end, a missing key
// after the last line of its section, a present one is replaced on its own
// line; every other line stays as it was, line ends included.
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

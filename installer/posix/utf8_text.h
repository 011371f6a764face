// UTF-16 <-> UTF-8 for the installer's texts on Linux (terminal, file names,
// TOOLS.INI).
#pragma once

#include <string>

namespace zelkar::installer {

// What becomes of a surrogate that stands alone: U+FFFD for texts that are
// compared (two byte strings never read as the same text), or kept as it
// was (written as three bytes) for a UTF-16 file's text, which must come
// back unit for unit.
enum class LoneSurrogates { Replaced, Kept };

std::string Utf8(const std::u16string& text, LoneSurrogates lone = LoneSurrogates::Replaced);
std::u16string Utf16(const std::string& text, LoneSurrogates lone = LoneSurrogates::Replaced);

}  // namespace zelkar::installer

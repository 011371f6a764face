// UTF-16 <-> UTF-8 for the installer's texts on Linux (terminal, file names).
#pragma once

#include <string>

namespace zelkar::installer {

std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);

}  // namespace zelkar::installer

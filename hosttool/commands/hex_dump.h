// Memory shown as a hex dump: 16 bytes a line, the address first and the
// bytes as ASCII last (dots for bytes that are not printable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkar::tool {

std::string HexDump(std::uint32_t firstAddress, const std::vector<std::uint8_t>& bytes);

}  // namespace zelkar::tool

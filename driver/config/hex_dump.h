// The Target Settings log's hex dump: each byte in lower-case hexadecimal
// without leading zeros and a space; CR LF after every 16th byte.
#pragma once

#include <cstdint>
#include <string>

namespace zelkar {

std::string FormatHexDump(const std::uint8_t* bytes, int count);

}  // namespace zelkar

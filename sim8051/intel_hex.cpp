#include "sim8051/intel_hex.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace zelkar::sim8051 {
namespace {

struct Chunk {
  uint32_t address;
  std::vector<uint8_t> data;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

HexLoadResult Fail(size_t line, const std::string& what) {
  HexLoadResult r;
  r.error = "line " + std::to_string(line) + ": " + what;
  return r;
}

}  // namespace

HexLoadResult LoadIntelHex(std::string_view text, std::span<uint8_t> memory) {
  std::vector<Chunk> chunks;
  uint32_t base = 0;
  bool sawEnd = false;
  size_t lineNumber = 0;

  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (sawEnd) return Fail(lineNumber, "record after the end-of-file record");
    if (line[0] != ':') return Fail(lineNumber, "record does not start with ':'");
    line.remove_prefix(1);
    if (line.size() % 2 != 0) return Fail(lineNumber, "odd number of hex digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < line.size(); i += 2) {
      const int hi = HexDigit(line[i]);
      const int lo = HexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) return Fail(lineNumber, "invalid hex digit");
      bytes.push_back(uint8_t(hi << 4 | lo));
    }
    if (bytes.size() < 5) return Fail(lineNumber, "record too short");
    const unsigned length = bytes[0];
    if (bytes.size() != length + 5u) {
      return Fail(lineNumber, Format("length field says %u data bytes, record has %u", length, unsigned(bytes.size() - 5)));
    }
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    if ((sum & 0xFF) != 0) {
      const unsigned expected = (0x100 - ((sum - bytes.back()) & 0xFF)) & 0xFF;
      return Fail(lineNumber, Format("bad checksum 0x%02X (expected 0x%02X)", bytes.back(), expected));
    }
    const unsigned offset = bytes[1] << 8 | bytes[2];
    const unsigned type = bytes[3];
    const uint8_t* payload = bytes.data() + 4;
    switch (type) {
      case 0x00: {
        const uint32_t address = base + offset;
        if (length > 0 && address + length > memory.size()) {
          return Fail(lineNumber, Format("data at 0x%X-0x%X is outside the 0x%X-byte memory", address,
                                         address + length - 1, unsigned(memory.size())));
        }
        chunks.push_back({address, std::vector<uint8_t>(payload, payload + length)});
        break;
      }
      case 0x01:
        if (length != 0) return Fail(lineNumber, "end-of-file record with data");
        sawEnd = true;
        break;
      case 0x02:
      case 0x04:
        if (length != 2) return Fail(lineNumber, Format("extended address record of %u bytes (needs 2)", length));
        base = uint32_t(payload[0] << 8 | payload[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        if (length != 4) return Fail(lineNumber, Format("start address record of %u bytes (needs 4)", length));
        break;
      default:
        return Fail(lineNumber, Format("unknown record type 0x%02X", type));
    }
  }
  if (!sawEnd) return Fail(lineNumber, "missing end-of-file record");

  HexLoadResult result;
  result.ok = true;
  result.lowest = UINT32_MAX;
  for (const Chunk& c : chunks) {
    if (c.data.empty()) continue;
    std::copy(c.data.begin(), c.data.end(), memory.begin() + c.address);
    result.bytes += uint32_t(c.data.size());
    result.lowest = std::min(result.lowest, c.address);
    result.highest = std::max(result.highest, uint32_t(c.address + c.data.size() - 1));
  }
  if (result.bytes == 0) result.lowest = 0;
  return result;
}

HexLoadResult LoadIntelHexFile(const std::string& path, std::span<uint8_t> memory) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    HexLoadResult r;
    r.error = "cannot read " + path;
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  HexLoadResult r = LoadIntelHex(text.str(), memory);
  if (!r.ok) r.error = path + ": " + r.error;
  return r;
}

}  // namespace zelkar::sim8051

/*
 * Turns an object's storage into a vector of bytes through TargetView::Read, with one call for
 * plain memory and one per byte for wide SFRs and registers. The reading functions report failure
 * as nullopt with a message in *error, so callers must pass a valid string for it. ExtractBits
 * works only on bytes already read.
 */
#include "debugmodel/target_reads.h"

#include <cstdio>

namespace zelkar::debug::detail {
namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::optional<std::vector<std::uint8_t>> Unread(std::string* error, const std::string& what) {
    *error = "cannot read " + what + ": the target did not deliver it";
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadMemory(TargetView& target, tool::Space space, std::uint32_t address,
                                                    std::size_t count, std::string* error) {
    const int digits = space == tool::Space::Code || space == tool::Space::Xdata ? 4 : 2;
    const std::string where = std::string(tool::SpaceName(space)) + " " + Hex(address, digits);
    // Checked before the vector is allocated, so an oversized count costs no memory.
    if (count > kMaxObjectBytes) {
        *error = "cannot read " + std::to_string(count) + " bytes at " + where + ": more than any 8051 space holds";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(count);
    if (count == 0) return bytes;
    // With address 0x8C8A and count 2, byte 0 comes from SFR 0x8A and byte 1 from 0x8C. A 32-bit
    // address names at most four SFRs, so a fifth byte gets 0 and fails the range check below.
    if (space == tool::Space::Sfr && address > 0xFF) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t sfr = i < 4 ? (address >> (8 * i)) & 0xFF : 0;
            if (sfr < 0x80 || !target.Read(space, sfr, &bytes[i], 1)) return Unread(error, "sfr " + Hex(sfr, 2));
        }
        return bytes;
    }
    if (!target.Read(space, address, bytes.data(), count)) {
        return Unread(error, (count == 1 ? "" : std::to_string(count) + " bytes of ") + where);
    }
    return bytes;
}

std::optional<unsigned> ReadRegisterBank(TargetView& target, std::string* error) {
    std::uint8_t psw = 0;
    if (!target.Read(tool::Space::Sfr, 0xD0, &psw, 1)) {
        *error = "cannot read PSW for the register bank: the target did not deliver it";
        return std::nullopt;
    }
    // PSW 0x10 gives bank 2.
    return (psw >> 3) & 3u;
}

std::optional<std::vector<std::uint8_t>> ReadRegisters(TargetView& target, const std::vector<std::string>& names,
                                                       unsigned* bank, std::string* error) {
    // The bank is read first because r0-r7 have no fixed address; *bank is set even if a later
    // register read fails.
    const std::optional<unsigned> selected = ReadRegisterBank(target, error);
    if (!selected) return std::nullopt;
    *bank = *selected;
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
        tool::Space space = tool::Space::Sfr;
        std::uint32_t address = 0;
        if (name.size() == 2 && (name[0] == 'r' || name[0] == 'R') && name[1] >= '0' && name[1] <= '7') {
            space = tool::Space::Idata;
            // Each bank takes 8 bytes, so r5 of bank 2 is IDATA 0x15.
            address = *selected * 8 + unsigned(name[1] - '0');
        } else if (name == "a" || name == "acc") {
            address = 0xE0;
        } else if (name == "b") {
            address = 0xF0;
        } else if (name == "dpl") {
            address = 0x82;
        } else if (name == "dph") {
            address = 0x83;
        } else {
            *error = "cannot read register \"" + name + "\": not a register of the 8051";
            return std::nullopt;
        }
        std::uint8_t byte = 0;
        if (!target.Read(space, address, &byte, 1)) return Unread(error, "register " + name);
        bytes.push_back(byte);
    }
    return bytes;
}

// Bits past the end of bytes stay zero. With start 3 and width 5, byte 0xA8 gives 0x15: its bits
// 3, 5 and 7 land at 0, 2 and 4.
std::vector<std::uint8_t> ExtractBits(const std::vector<std::uint8_t>& bytes, unsigned start, unsigned width) {
    std::vector<std::uint8_t> bits((width + 7) / 8);
    for (unsigned i = 0; i < width; ++i) {
        const unsigned from = start + i;
        if (from / 8 < bytes.size() && (bytes[from / 8] >> (from % 8)) & 1) bits[i / 8] |= std::uint8_t(1u << (i % 8));
    }
    return bits;
}

}  // namespace zelkar::debug::detail

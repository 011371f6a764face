/*
 * Puts a value's location into words and turns a pointer's stored bytes into an address to read.
 * Both work only on what the Location or Value already holds and never touch the target.
 * PointerTarget combines the pointer's declared type with its bytes.
 */
#include <cstdio>

#include "debugmodel/c_types.h"
#include "debugmodel/value.h"
#include "debuginfo/c_type_layout.h"

namespace zelkar::debug {
namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

int Digits(tool::Space space) { return space == tool::Space::Code || space == tool::Space::Xdata ? 4 : 2; }

}  // namespace

std::string DescribeLocation(const Location& location) {
    switch (location.kind) {
        case Location::Kind::None: return "";
        case Location::Kind::Memory: {
            std::string where = std::string(tool::SpaceName(location.space)) + " " +
                                Hex(location.address, location.address > 0xFF ? 4 : Digits(location.space));
            if (location.bitWidth == 0) return where;
            const unsigned last = location.bitStart + location.bitWidth - 1;
            return (location.bitWidth == 1 ? "bit " + std::to_string(last)
                                           : "bits " + std::to_string(location.bitStart) + "-" + std::to_string(last)) +
                   " of " + where;
        }
        case Location::Kind::Registers: {
            std::string text = "registers";
            for (const std::string& name : location.registers) text += " " + name;
            return text + " (bank " + std::to_string(location.bank) + ")";
        }
        case Location::Kind::Bit: {
            const std::uint32_t bit = location.address & 0xFF;
            const bool sfr = bit >= 0x80;
            // SFR bits belong to the byte at the bit address with its low three bits cleared: 0x92
            // is 0x90.2. Lower ones are packed from byte 0x20 up: 0x0A is 0x20 + 1, bit 2, so
            // 0x21.2.
            const std::uint32_t byte = sfr ? bit & 0xF8 : 0x20 + bit / 8;
            return "bit " + Hex(bit, 2) + " (" + (sfr ? "sfr " : "data ") + Hex(byte, 2) + "." +
                   std::to_string(bit % 8) + ")";
        }
    }
    return "";
}

std::optional<MemoryAddress> PointerTarget(const Value& pointer) {
    if (!detail::IsPointer(pointer.type)) return std::nullopt;
    const tool::CType::Declarator& declarator = pointer.type.declarators.front();
    const unsigned size = tool::detail::PointerSize(declarator);
    // Too few bytes for the declared pointer, or a size of 0, gives no target rather than a
    // partial address.
    if (size == 0 || pointer.bytes.size() < size) return std::nullopt;
    std::uint32_t address = pointer.bytes[0];
    if (size >= 2) address |= std::uint32_t(pointer.bytes[1]) << 8;
    tool::Space space = declarator.pointsInto;
    if (declarator.generic) {
        const std::uint8_t tag = pointer.bytes[2];
        // Bits are tested from 7 down and the first that decides wins: tag 0x00 is xdata, 0x60
        // pdata, 0x40 internal RAM.
        space = tag & 0x80      ? tool::Space::Code
                : !(tag & 0x40) ? tool::Space::Xdata
                : tag & 0x20    ? tool::Space::Pdata
                                : tool::Space::Data;
        // Internal RAM and pdata pointers use the low byte only, as __gptrget does.
        if (space == tool::Space::Data || space == tool::Space::Pdata) address &= 0xFF;
    }
    // Direct addressing from 0x80 up reaches SFRs, so RAM there has to be read indirectly: tag
    // 0x40 with address 0x0085 gives Idata 0x85.
    if (space == tool::Space::Data && address >= 0x80) space = tool::Space::Idata;
    return MemoryAddress{space, address};
}

}  // namespace zelkar::debug

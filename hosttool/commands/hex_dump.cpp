/*
 * Lays out bytes as text rows of sixteen cells, numbering each row from the first address given
 * and ending it with its characters.
 */
#include "hosttool/commands/hex_dump.h"

#include <cstdio>

namespace zelkar::tool {

std::string HexDump(std::uint32_t firstAddress, const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%04X: ", static_cast<unsigned>(firstAddress + row));
        text += cell;
        std::string ascii;
        for (std::size_t column = 0; column < 16; ++column) {
            if (row + column < bytes.size()) {
                const std::uint8_t byte = bytes[row + column];
                std::snprintf(cell, sizeof cell, "%02X ", byte);
                text += cell;
                ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            } else {
                // As wide as a printed byte, so a short last row keeps its ASCII column in line:
                // 20 bytes leave 4 cells and 12 blanks.
                text += "   ";
            }
            if (column == 7) text += ' ';
        }
        text += ' ';
        text += ascii;
        text += '\n';
    }
    return text;
}

}  // namespace zelkar::tool

/*
 * Turns one instruction into text by walking its template from kOpcodes: operand tokens become hex
 * values taken from the instruction bytes, and other characters are copied as they stand. Relative
 * and 11-bit jump targets are computed from the address of the next instruction, as the
 * interpreter does.
 */
#include "sim8051/disassemble.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "sim8051/opcode_table.h"

namespace zelkar::sim8051 {
namespace {

// Appends an operand as "[prefix]XXH".
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*XH", prefix, digits, value);
    out += buf;
}

}  // namespace

// Reads bytes[1] and bytes[2] even for shorter instructions, so the caller must supply three
// readable bytes.
std::string Disassemble(const uint8_t* bytes, uint16_t pc) {
    const uint8_t op = bytes[0];
    const OpcodeInfo& info = kOpcodes[op];
    const uint16_t next = uint16_t(pc + info.length);
    // Operand bytes in the order the text names them; MOV dir,dir stores
    // the source first.
    uint8_t operands[2] = {bytes[1], bytes[2]};
    if (op == 0x85) std::swap(operands[0], operands[1]);
    int used = 0;

    std::string out;
    std::string_view text = info.text;
    auto take = [&](std::string_view token) {
        if (text.substr(0, token.size()) != token) return false;
        text.remove_prefix(token.size());
        return true;
    };
    while (!text.empty()) {
        // "#imm16" has to be tried before "#imm", which would match its start and leave "16" in
        // the output.
        if (take("addr11")) {
            // Bytes 21 10 at 07FEH: next is 0800H, so the target is 0910H.
            AppendHex(out, "", (next & 0xF800) | (op & 0xE0) << 3 | bytes[1], 4);
        } else if (take("addr16")) {
            AppendHex(out, "", bytes[1] << 8 | bytes[2], 4);
        } else if (take("#imm16")) {
            AppendHex(out, "#", bytes[1] << 8 | bytes[2], 4);
        } else if (take("#imm")) {
            AppendHex(out, "#", operands[used++], 2);
        } else if (take("/bit")) {
            AppendHex(out, "/", operands[used++], 2);
        } else if (take("dir") || take("bit")) {
            AppendHex(out, "", operands[used++], 2);
        } else if (take("rel")) {
            // The offset is the last byte, signed: 80 FE at 0100H gives 0102H - 2 = 0100H.
            AppendHex(out, "", uint16_t(next + int8_t(bytes[info.length - 1])), 4);
        } else {
            out += text.front();
            text.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace zelkar::sim8051

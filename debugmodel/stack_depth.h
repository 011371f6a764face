// How many bytes an sdcc-compiled function has on the stack above its
// return address at a given address of its code. Its code is followed from
// its first instruction along every path (not read in a line: jump tables
// put data between the instructions), counting what moves SP:
//  - PUSH/POP direct, INC/DEC SP;
//  - MOV A,SP then ADD A,#n, INC A or DEC A, then MOV SP,A (sdcc's
//    reentrant locals and its cleanup after stack arguments);
//  - MOV dir,SP or MOV dir,A holding SP, then MOV SP,dir (the _bp frame of
//    reentrant functions);
//  - an LCALL/ACALL into the function's own code but not its start (sdcc's
//    call through a pointer: PUSH, PUSH, RET) is followed with its return
//    address on the stack; other calls return with SP as it was;
//  - JMP @A+DPTR through sdcc's jump tables: after MOV DPTR,#table of
//    jumps, or after DPL and DPH were read by MOVC A,@A+PC from a low-byte
//    table followed by a high-byte one.
// Any other write to SP, or paths meeting with different counts, leaves
// the count unknown from there on; a JMP @A+DPTR of another form ends its
// path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelkar::debug {

// `code` holds the function's bytes from its first instruction at `start`
// up to its last one at `end`, and the bytes after that up to two more so
// the last instruction is whole. The bytes pushed when the instruction at
// `pc` is about to run (pc may also be just after the last instruction,
// where a call at the end returns to); nullopt when no followed path
// reaches pc or the count there is unknown.
std::optional<unsigned> PushedAt(std::span<const std::uint8_t> code, std::uint16_t start, std::uint16_t end,
                                 std::uint16_t pc);

// A byte the function pushed: the direct address PUSH read it from, when
// every path agrees, and whether the push came before any other
// instruction (a prologue saving its caller's registers) or later (a
// register saved around a call).
struct PushedByte {
    std::optional<std::uint8_t> from;
    bool prologue = false;
};

// As PushedAt, with what each byte holds, the first pushed first (the
// first kTrackedPushes of them; the rest unknown). The code is followed
// from `entry` (start when absent), a routine inside it that may jump
// anywhere between start and end.
inline constexpr unsigned kTrackedPushes = 24;
std::optional<std::vector<PushedByte>> PushedBytesAt(std::span<const std::uint8_t> code, std::uint16_t start,
                                                     std::uint16_t end, std::uint16_t pc,
                                                     std::optional<std::uint16_t> entry = std::nullopt);

}  // namespace zelkar::debug

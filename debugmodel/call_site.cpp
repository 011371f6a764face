/*
 * Checks a candidate return address by decoding the code in front of it. FollowsCallInto tries
 * both call lengths and accepts a call that ends exactly at the address and goes to the wanted
 * function. For any other target, IsPointerCall decodes the code there to see whether it is a jump
 * made by pushing an address and returning.
 */
#include "debugmodel/call_site.h"

#include <algorithm>
#include <array>

#include "debugmodel/instruction.h"

namespace zelkar::debug {
namespace {

constexpr std::uint8_t kSp = 0x81;

// MOV forms that may set up the pointer call's argument registers.
bool IsMoveNotToSp(const Instruction& in) {
    const bool move = (in.op >= 0x74 && in.op <= 0x7F) || (in.op >= 0x85 && in.op <= 0x8F) || in.op == 0x90 ||
                      (in.op >= 0xA6 && in.op <= 0xAF) || (in.op >= 0xE5 && in.op <= 0xEF) || in.op >= 0xF5;
    // A write to SP would move the stack, and the pushes counted would no longer be what RET pops.
    return move && in.DirectDestination() != kSp;
}

bool IsPointerCall(TargetView& target, std::uint16_t at) {
    constexpr std::size_t kLongest = 8;  // instructions
    std::array<std::uint8_t, 3 * kLongest> code{};
    // Stops at the end of the 64K code space: at 0xFFFE only 2 bytes are read.
    const std::size_t count = std::min<std::size_t>(code.size(), 0x10000u - at);
    if (!target.Read(tool::Space::Code, at, code.data(), count)) return false;
    unsigned pushes = 0;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < kLongest && offset < count; ++i) {
        const Instruction in = Decode(std::span(code).subspan(offset, count - offset), std::uint16_t(at + offset));
        // RET pops two bytes, so exactly two pushes make it jump to the pushed address.
        if (in.op == 0x22) return pushes == 2;  // RET
        if (in.op == 0xC0) {
            ++pushes;
        } else if (!IsMoveNotToSp(in)) {
            return false;
        }
        offset += in.length;
    }
    return false;
}

}  // namespace

bool FollowsCallInto(TargetView& target, std::uint16_t returnAddress, std::uint16_t start) {
    if (returnAddress < 2) return false;
    // At address 2 there is room only for the two-byte ACALL.
    const bool hasLcall = returnAddress >= 3;
    const std::uint16_t from = std::uint16_t(returnAddress - (hasLcall ? 3 : 2));
    std::array<std::uint8_t, 3> bytes{};
    if (!target.Read(tool::Space::Code, from, bytes.data(), returnAddress - from)) return false;
    std::array<Instruction, 2> calls;
    std::size_t count = 0;
    if (hasLcall) calls[count++] = Decode(bytes, from);  // LCALL at -3
    calls[count++] =
        Decode(std::span(bytes).subspan(hasLcall ? 1 : 0), std::uint16_t(returnAddress - 2));  // ACALL at -2
    for (std::size_t i = 0; i < count; ++i) {
        const Instruction& call = calls[i];
        // Either decoding may start in the middle of an instruction; a two-byte call found at -3
        // ends at -1 and is passed over.
        if (!call.IsCall() || call.Next() != returnAddress) continue;
        if (call.Target() == start || IsPointerCall(target, call.Target())) return true;
    }
    return false;
}

}  // namespace zelkar::debug

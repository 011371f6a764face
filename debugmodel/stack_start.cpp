/*
 * Walks the code from address 0, following unconditional jumps, to the first instruction that
 * loads SP with a constant, and returns that constant plus one, since a push on the 8051
 * increments SP before it writes.
 */
#include "debugmodel/stack_start.h"

#include <array>

#include "debugmodel/instruction.h"

namespace zelkar::debug {

std::optional<std::uint8_t> StackStart(TargetView& target) {
    constexpr int kInstructions = 16;  // jumps included
    std::uint16_t at = 0;
    for (int i = 0; i < kInstructions; ++i) {
        std::array<std::uint8_t, 3> bytes{};
        if (!target.Read(tool::Space::Code, at, bytes.data(), at > 0xFFFD ? 0x10000u - at : bytes.size())) {
            return std::nullopt;
        }
        const Instruction in = Decode(bytes, at);
        if (in.op == 0x75 && in.b1 == 0x81) {  // MOV SP,#n
            // Adding one to 0xFF would wrap to 0.
            if (in.b2 == 0xFF) return std::nullopt;
            return std::uint8_t(in.b2 + 1);
        }
        if (in.IsReturn() || in.IsCall() || in.IsBranch() || in.op == 0x73) return std::nullopt;
        at = in.IsJump() ? in.Target() : in.Next();
    }
    return std::nullopt;
}

}  // namespace zelkar::debug

// Whether a return address found on the stack was pushed by a call into a
// given function.
#pragma once

#include <cstdint>

#include "debugmodel/target_view.h"

namespace zelkar::debug {

// True when the instruction before `returnAddress` is an LCALL (at -3) or
// an ACALL (at -2) whose target is `start`, or whose target is a call
// through a pointer: code that pushes two bytes with moves around them and
// returns (sdcc's PUSH, PUSH, RET), which can reach any function. False
// when the code cannot be read.
bool FollowsCallInto(TargetView& target, std::uint16_t returnAddress, std::uint16_t start);

}  // namespace zelkar::debug

// Where a program's stack starts, from its startup code.
#pragma once

#include <cstdint>
#include <optional>

#include "debugmodel/target_view.h"

namespace zelkar::debug {

// The first byte the program's stack uses: one above the value the startup
// code reached from the reset vector gives SP with MOV SP,#n (sdcc's
// crt0 does so first thing). Jumps on the way are followed; nullopt when
// no such MOV comes within a few instructions or the code cannot be read.
std::optional<std::uint8_t> StackStart(TargetView& target);

}  // namespace zelkar::debug

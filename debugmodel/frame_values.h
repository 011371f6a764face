// What bt and finish show of a frame beyond where it is: its arguments,
// and the value a function gave back when it returned.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "debugmodel/call_stack.h"
#include "debugmodel/target_view.h"
#include "debugmodel/value.h"

namespace zelkar::debug {

// The frame's parameters with their values as C shows them, in their
// order ("x=3, p=0x0010 (xdata)"); one that cannot be read shows why in
// short ("a=<not known here>"). Empty for a function without parameters
// in the debug information, and for code without symbols.
std::string FrameArguments(const CallStack& stack, std::size_t index, TargetView& target, const tool::DebugInfo& info);

// Right after `function` returned: its value, where sdcc returns it (DPL,
// DPH, B, A in that order for 1 to 4 bytes). nullopt for a void function,
// one whose type the debug information does not give, and larger values.
std::optional<Value> ReturnedValue(TargetView& target, const tool::DebugInfo& info, const tool::Function& function);

}  // namespace zelkar::debug

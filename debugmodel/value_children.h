// The parts of a value that a debug adapter shows when it is expanded:
// a struct's members by name, an array's elements by index, the object a
// pointer points at. Asked for lazily, a page of elements at a time.
//
//   for (const Child& child : Children(*result.value, "origin", context))
//       show(child.name, child.value.value ? FormatValue(*child.value.value, info) : child.value.error,
//            ChildCount(*child.value.value, info) > 0, child.expression);
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "debugmodel/expression.h"

namespace zelkar::debug {

struct Child {
    std::string name;        // "x" (a member), "[2]" (an element), "*p" (what pointer p points at)
    std::string expression;  // the child as an expression of its own: "origin.x", "buffer[2]", "*p"
    Evaluation value;        // its value, or why it could not be read (a pointer into nowhere)
};

// How many children value has: its members, its elements, 1 for a pointer
// to an object (none for void and function pointers), 0 for the rest.
std::size_t ChildCount(const Value& value, const tool::DebugInfo& info);

// Children first to first + count - 1 (fewer at the end). Members and
// elements come from the bytes the value already holds; a pointer's target
// is read from the target. expression is the value's own, for the
// children's expressions.
std::vector<Child> Children(const Value& value, std::string_view expression, const EvaluationContext& context,
                            std::size_t first = 0, std::size_t count = std::numeric_limits<std::size_t>::max());

}  // namespace zelkar::debug

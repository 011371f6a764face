// The type inside a cdb record's parentheses, e.g. "{8}DA8d,SC:U" or
// "{3}DG,STpoint:S": the object's size, declarators outermost first, the
// base type and its signedness.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "debuginfo/c_type_layout.h"
#include "debuginfo/debug_info.h"

namespace zelkar::tool::detail {

// nullopt with the reason in *what when the text is not a cdb type (no
// {size}, no :U or :S). Unknown base letters give Base::Unknown and an
// unknown pointer letter a pointer into Space::Unknown, so a newer sdcc's
// types still read; any other item it does not know, or more than
// kMaxDeclarators declarators, gives a type of Base::Unknown with no
// declarators and the size written.
std::optional<CType> ParseCdbType(std::string_view text, std::string* what);

}  // namespace zelkar::tool::detail

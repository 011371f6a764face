// Byte sizes inside a CType, shared by its spelling and value formatting:
// sdcc writes only the whole object's size, so the size of the base (which
// tells int from long long) and of an array element are worked out here.
#pragma once

#include <optional>

#include "debuginfo/debug_info.h"

namespace zelkar::tool::detail {

// More declarators than any real C type has: formatting recurses once per
// array level, so deeper (hostile) types are shown as plain bytes.
inline constexpr size_t kMaxDeclarators = 32;

// Bytes of one base value: from the object's size when only arrays wrap
// the base (long long is "SI" of 8 bytes), else the sdcc mcs51 default
// (char 1, short and int 2, long and float 4). 0 for void, structs and
// unknown bases without a usable size.
unsigned BaseSize(const CType& type);

// Bytes of a pointer declarator: 3 generic, 2 code or xdata, 1 for
// data, idata and pdata; 0 when its space is unknown.
unsigned PointerSize(const CType::Declarator& pointer);

// The element type of an array type (first declarator dropped, size
// divided by the count); nullopt when the type is no array or its size
// does not divide.
std::optional<CType> ElementType(const CType& array);

}  // namespace zelkar::tool::detail

// Questions about sdcc's types that the evaluator, the formatter and the
// children of a value share, and the types they make: sizes the cdb did
// not write (a struct's from its layout), what a pointer points at, the
// pointer &x gives.
#pragma once

#include <cstdint>

#include "debugmodel/value.h"
#include "debuginfo/debug_info.h"

namespace zelkar::debug::detail {

bool IsPointer(const tool::CType& type);
bool IsArray(const tool::CType& type);
bool IsFunction(const tool::CType& type);
// A struct or union object (sdcc spells both "ST").
bool IsStruct(const tool::CType& type);
// char, short, int, long, long long, bits and bit-fields.
bool IsInteger(const tool::CType& type);
bool IsFloat(const tool::CType& type);

// Bytes of an object of this type: arrays of their elements, pointers by
// their space, structs by their layout, bases by sdcc's mcs51 sizes. 0 for
// void, functions and structs without a layout.
unsigned SizeOf(const tool::CType& type, const tool::DebugInfo& info);

// The type inside the outermost declarator: what a pointer points at, an
// array's element, with its size worked out.
tool::CType Inner(const tool::CType& type, const tool::DebugInfo& info);

// A pointer to target: typed into space (1 byte for data, idata and
// pdata, 2 for xdata and code), as sdcc gives &x; a generic 3-byte one
// when space is Unknown.
tool::CType PointerTo(const tool::CType& target, tool::Space space);

// int (2 bytes), long (4), long long (8) or char (1), signed or not.
tool::CType IntegerType(unsigned size, bool isUnsigned);
tool::CType FloatType();

// The generic pointer's tag byte for an object in space.
std::uint8_t GenericTag(tool::Space space);

// A computed pointer of pointerType to space:address: a typed one holds the
// address (its low byte for data, idata and pdata), a generic one the
// address and the space's tag.
Value PointerValue(const tool::CType& pointerType, std::uint32_t address, tool::Space space);

// Internal RAM that an object reaches through @R0: data up to 0x7F, idata
// (the indirect upper half) once it runs past it.
tool::Space InternalRamSpace(tool::Space space, std::uint32_t address, std::uint64_t size);

// The bytes low byte first, as one number (the first 8).
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes);

}  // namespace zelkar::debug::detail

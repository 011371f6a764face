/*
 * Classifies and measures C types, and builds the types and pointer values that computed results
 * need. A type is a base wrapped in declarators, outermost first, so the front declarator decides
 * what it is, and only an empty list leaves the base itself. SizeOf trusts a size already stored
 * in the type and otherwise has SizeFrom work inward from the front. Code that strips or adds a
 * declarator must therefore replace the stored size too, as Inner and PointerTo do.
 */
#include "debugmodel/c_types.h"

#include <algorithm>
#include <cstdint>

#include "debuginfo/c_type_layout.h"

namespace zelkar::debug::detail {

using tool::CType;
using Declarator = CType::Declarator;

bool IsPointer(const CType& type) {
    return !type.declarators.empty() && type.declarators.front().kind == Declarator::Pointer;
}

bool IsArray(const CType& type) {
    return !type.declarators.empty() && type.declarators.front().kind == Declarator::Array;
}

bool IsFunction(const CType& type) {
    return !type.declarators.empty() && type.declarators.front().kind == Declarator::Function;
}

bool IsStruct(const CType& type) { return type.declarators.empty() && type.base == CType::Base::Struct; }

bool IsInteger(const CType& type) {
    if (!type.declarators.empty()) return false;
    switch (type.base) {
        case CType::Base::Char:
        case CType::Base::Short:
        case CType::Base::Int:
        case CType::Base::Long:
        case CType::Base::Bit: return true;
        default: return false;
    }
}

bool IsFloat(const CType& type) { return type.declarators.empty() && type.base == CType::Base::Float; }

namespace {

// Size of the type that is left when the declarators before first are ignored. An array recurses
// into its element, so int [3][4] is 3 * (4 * 2) = 24; a pointer stops there, as its target does
// not affect its size.
unsigned SizeFrom(const CType& type, size_t first, const tool::DebugInfo& info) {
    if (first == type.declarators.size()) {
        if (type.base == CType::Base::Struct) {
            const tool::StructLayout* layout = info.FindStruct(type.structName, type.structModule);
            return layout ? layout->Size() : 0;
        }
        // A wider bit-field counts the bytes it touches from its start bit: start 3 and width 10
        // give (3 + 10 + 7) / 8 = 2.
        if (type.base == CType::Base::Bit) return type.bitWidth > 8 ? (type.bitStart + type.bitWidth + 7) / 8 : 1;
        // A long long behind a pointer reads as int: sdcc writes it "SI"
        // like an int, only its own size tells them apart.
        CType base;
        base.base = type.base;
        return tool::detail::BaseSize(base);
    }
    const Declarator& d = type.declarators[first];
    switch (d.kind) {
        case Declarator::Pointer: return tool::detail::PointerSize(d);
        case Declarator::Array: {
            // Multiplied in 64 bits and capped, so a huge array does not wrap to a small size. An
            // element of unknown size, 0, makes the array 0 too.
            const uint64_t size = uint64_t(d.count) * SizeFrom(type, first + 1, info);
            return unsigned(std::min<uint64_t>(size, UINT32_MAX));
        }
        case Declarator::Function: break;
    }
    return 0;
}

}  // namespace

unsigned SizeOf(const CType& type, const tool::DebugInfo& info) {
    // Bounds the recursion in SizeFrom; a type nested deeper gives 0 even if it carries a size.
    if (type.declarators.size() > tool::detail::kMaxDeclarators) return 0;
    // What sdcc wrote stands; the types made here carry their sizes too.
    if (type.size != 0) return type.size;
    return SizeFrom(type, 0, info);
}

CType Inner(const CType& type, const tool::DebugInfo& info) {
    CType inner = type;
    if (inner.declarators.empty()) return inner;
    const Declarator outer = inner.declarators.front();
    inner.declarators.erase(inner.declarators.begin());
    // An array's element is a part of what sdcc sized: long long [2] keeps
    // its 8-byte elements that way.
    if (outer.kind == Declarator::Array && outer.count != 0 && type.size % outer.count == 0 && type.size != 0) {
        inner.size = type.size / outer.count;
    } else {
        // Cleared first because SizeOf returns any nonzero size as it stands: the target of a
        // 3-byte pointer would come out as 3 bytes.
        inner.size = 0;
        inner.size = SizeOf(inner, info);
    }
    return inner;
}

CType PointerTo(const CType& target, tool::Space space) {
    CType pointer = target;
    Declarator d{Declarator::Pointer};
    if (space == tool::Space::Unknown) {
        d.generic = true;
    } else {
        d.pointsInto = space;
    }
    pointer.declarators.insert(pointer.declarators.begin(), d);
    pointer.size = tool::detail::PointerSize(d);
    // The copy of target may carry a bit-field's position, which does not apply to the pointer.
    pointer.bitStart = pointer.bitWidth = 0;
    return pointer;
}

CType IntegerType(unsigned size, bool isUnsigned) {
    CType type;
    // Size 8 takes base Int as well, so only the size field tells long long from int.
    type.base = size == 1 ? CType::Base::Char : size == 4 ? CType::Base::Long : CType::Base::Int;
    type.isUnsigned = isUnsigned;
    type.size = size;
    return type;
}

CType FloatType() {
    CType type;
    type.base = CType::Base::Float;
    type.size = 4;
    return type;
}

std::uint8_t GenericTag(tool::Space space) {
    switch (space) {
        case tool::Space::Code: return 0x80;
        case tool::Space::Pdata: return 0x60;
        case tool::Space::Data:
        case tool::Space::Idata: return 0x40;
        default: return 0x00;
    }
}

// pointerType must have a pointer as its front declarator. Address 0x1234 gives 34 12 for a 2-byte
// pointer, 34 12 80 for a generic one into code, and just 34 for a 1-byte one.
Value PointerValue(const CType& pointerType, std::uint32_t address, tool::Space space) {
    Value value;
    value.type = pointerType;
    const unsigned size = tool::detail::PointerSize(pointerType.declarators.front());
    value.type.size = size;
    for (unsigned i = 0; i < size && i < 2; ++i) value.bytes.push_back(std::uint8_t(address >> (8 * i)));
    if (size == 3) value.bytes.push_back(GenericTag(space));
    return value;
}

// The whole object changes space, not just its upper part: 2 bytes at 0x7E end at 0x7F and stay in
// data, 3 bytes move to idata.
tool::Space InternalRamSpace(tool::Space space, std::uint32_t address, std::uint64_t size) {
    return space == tool::Space::Data && address + size > 0x80 ? tool::Space::Idata : space;
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

}  // namespace zelkar::debug::detail

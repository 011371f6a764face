/*
 * Works out sizes from a CType's declarators and total size. Counts and sizes that do not fit
 * together lead to a default size or nullopt, not to a division by zero.
 */
#include "debuginfo/c_type_layout.h"

namespace zelkar::tool::detail {
namespace {

unsigned DefaultBaseSize(CType::Base base) {
    switch (base) {
        case CType::Base::Char:
        case CType::Base::Bit: return 1;
        case CType::Base::Short:
        case CType::Base::Int: return 2;
        case CType::Base::Long:
        case CType::Base::Float: return 4;
        default: return 0;
    }
}

}  // namespace

// Divides the object's size by the product of its array counts: a long [3][2] of 24 bytes gives 24
// / 6 = 4. A pointer or function among the declarators means the size says nothing about the base.
unsigned BaseSize(const CType& type) {
    uint64_t elements = 1;
    for (const CType::Declarator& declarator : type.declarators) {
        if (declarator.kind != CType::Declarator::Array) return DefaultBaseSize(type.base);
        elements *= declarator.count;
        if (elements == 0 || elements > type.size) return DefaultBaseSize(type.base);
    }
    if (type.size == 0 || type.size % elements != 0) return DefaultBaseSize(type.base);
    return unsigned(type.size / elements);
}

unsigned PointerSize(const CType::Declarator& pointer) {
    if (pointer.generic) return 3;
    switch (pointer.pointsInto) {
        case Space::Code:
        case Space::Xdata: return 2;
        case Space::Data:
        case Space::Idata:
        case Space::Pdata: return 1;
        default: return 0;
    }
}

// An int [3][2] of 12 bytes gives an int [2] of 4. An array of size 0 still yields an element, of
// size 0, which callers have to check for.
std::optional<CType> ElementType(const CType& array) {
    if (array.declarators.empty() || array.declarators.front().kind != CType::Declarator::Array) return std::nullopt;
    const unsigned count = array.declarators.front().count;
    if (count == 0 || array.size % count != 0) return std::nullopt;
    CType element = array;
    element.declarators.erase(element.declarators.begin());
    element.size = array.size / count;
    return element;
}

}  // namespace zelkar::tool::detail

// Pointers in arithmetic and comparisons: p + n moves by whole elements
// within the pointer's space, p - q counts elements, comparisons look at
// the addresses (and spaces) pointed to.
#include "debugmodel/c_types.h"
#include "debugmodel/evaluator.h"
#include "debuginfo/c_type_layout.h"

namespace zelkar::debug::detail {
namespace {

using tool::CType;

// The address bits a pointer of this kind holds: 16 for generic, xdata and
// code pointers, 8 for the others.
std::uint32_t AddressMask(const CType& pointer) {
    // The caller must pass a pointer type, because front() on an empty declarator list is
    // undefined. PointerPlus also reads the mask as a width: 0xFFFF means two address bytes to
    // write back, 0xFF means one.
    return tool::detail::PointerSize(pointer.declarators.front()) == 1 ? 0xFF : 0xFFFF;
}

}  // namespace

std::optional<Operand> Evaluator::PointerPlus(const Operand& pointer, std::int64_t count, std::string_view text) {
    const CType& type = pointer.value.type;
    const CType target = Inner(type, context_.info);
    if (IsFunction(target)) return Fail("no arithmetic on " + Quote(pointer.text) + ": it points to a function");
    // void * moves by bytes, as GCC and gdb have it.
    const bool toVoid = target.declarators.empty() && target.base == CType::Base::Void;
    const std::uint64_t size = toVoid ? 1 : SizeOf(target, context_.info);
    // A size of 0 would turn the move into no move at all, so it is an error here and not a
    // silently unchanged address.
    if (size == 0) {
        return Fail("no arithmetic on " + Quote(pointer.text) + ": the size of " + target.ToString() + " is not known");
    }
    const std::optional<MemoryAddress> where = PointerTarget(pointer.value);
    if (!where) return Fail("no arithmetic on " + Quote(pointer.text) + ": its bytes are no pointer");
    const std::uint32_t mask = AddressMask(type);
    // A negative count wraps in the unsigned product, and the mask brings the sum back into the
    // pointer's range: with 2-byte elements, 0x10 and a count of -3 give 0x0A, and an 8-bit 0xFF
    // plus one byte gives 0x00.
    const std::uint32_t address = std::uint32_t(std::uint64_t(where->address) + std::uint64_t(count) * size) & mask;
    Value moved = pointer.value;
    // Only the address bytes change, low byte first. A byte above them, such as the one that tells
    // a generic pointer's space, keeps its value from the copy, so the result stays in the same
    // space.
    moved.bytes[0] = std::uint8_t(address);
    if (mask == 0xFFFF) moved.bytes[1] = std::uint8_t(address >> 8);
    return Computed(std::move(moved), text);
}

std::optional<Operand> Evaluator::PointerArithmetic(Operator op, const Operand& left, const Operand& right,
                                                    std::string_view text) {
    const bool leftPointer = IsPointer(left.value.type), rightPointer = IsPointer(right.value.type);
    if (leftPointer && rightPointer) {
        if (op != Operator::Subtract) {
            return Fail(std::string("\"") + Spelling(op) + "\" does not take two pointers, in " + Quote(text));
        }
        const CType target = Inner(left.value.type, context_.info);
        const std::uint64_t size = SizeOf(target, context_.info);
        const std::optional<MemoryAddress> a = PointerTarget(left.value), b = PointerTarget(right.value);
        if (size == 0 || !a || !b) return Fail("cannot subtract the pointers in " + Quote(text));
        // The byte distance is divided by one size, so both sides must agree on it. Only the sizes
        // are compared: pointers to different types of equal size can be subtracted.
        if (SizeOf(Inner(right.value.type, context_.info), context_.info) != size) {
            return Fail("cannot subtract pointers to objects of different sizes, in " + Quote(text));
        }
        // ptrdiff_t is int for sdcc's mcs51.
        Number difference;
        // Everything is signed here: dividing by the unsigned size would turn a negative distance
        // into a huge number. Addresses 0x10 and 0x16 with 2-byte elements give -6 / 2 = -3.
        difference.bits = std::uint64_t((std::int64_t(a->address) - std::int64_t(b->address)) / std::int64_t(size));
        // Cuts the count to 16 bits and extends its sign back to 64, so a distance of 40000
        // one-byte elements comes out as -25536.
        difference.bits = std::uint64_t(std::int64_t(std::int16_t(difference.bits)));
        return Computed(ToValue(difference), text);
    }
    const Operand& pointer = leftPointer ? left : right;
    const Operand& other = leftPointer ? right : left;
    // Addition takes the pointer on either side, n + p being p + n; subtraction takes it on the
    // left only, so n - p ends in this error.
    if (op != Operator::Add && !(op == Operator::Subtract && leftPointer)) {
        return Fail(std::string("\"") + Spelling(op) + "\" does not take a pointer, in " + Quote(text));
    }
    if (!IsInteger(other.value.type)) {
        return Fail("a pointer moves by an integer, and " + Quote(other.text) + " is " + other.value.type.ToString());
    }
    const Number count = *ToNumber(other.value);
    // Signed or not, the bits hold the count as C converted it.
    auto steps = std::int64_t(count.bits);
    if (op == Operator::Subtract) steps = -steps;
    return PointerPlus(pointer, steps, text);
}

std::optional<Operand> Evaluator::PointerComparison(Operator op, const Operand& left, const Operand& right,
                                                    std::string_view text) {
    // A pointer compares by the address it holds; against an integer (0 for
    // NULL) by that number.
    const auto address = [&](const Operand& operand, std::uint64_t* value, bool* inSpace, tool::Space* space) -> bool {
        if (IsPointer(operand.value.type)) {
            const std::optional<MemoryAddress> where = PointerTarget(operand.value);
            if (!where) return false;
            *value = where->address;
            *space = where->space;
            *inSpace = true;
            return true;
        }
        const std::optional<Number> number = ToNumber(operand.value);
        if (!number || number->kind == Number::Kind::Float) return false;
        *value = number->bits;
        *inSpace = false;
        return true;
    };
    std::uint64_t a = 0, b = 0;
    bool aSpace = false, bSpace = false;
    tool::Space spaceA = tool::Space::Unknown, spaceB = tool::Space::Unknown;
    if (!address(left, &a, &aSpace, &spaceA) || !address(right, &b, &bSpace, &spaceB)) {
        return Fail(std::string("cannot compare ") + Quote(left.text) + " and " + Quote(right.text) +
                    ": a pointer compares with a pointer or an integer");
    }
    // Pointers into different spaces are never equal, whatever their addresses.
    const bool sameSpace = !(aSpace && bSpace) || spaceA == spaceB;
    // Only equality looks at the spaces; the ordering operators compare bare addresses. For
    // address 0x10 in two different spaces, == is false and != is true, while <= and >= are both
    // true.
    bool result = false;
    switch (op) {
        case Operator::Equal: result = sameSpace && a == b; break;
        case Operator::NotEqual: result = !sameSpace || a != b; break;
        case Operator::Less: result = a < b; break;
        case Operator::Greater: result = a > b; break;
        case Operator::LessEqual: result = a <= b; break;
        // GreaterEqual lands here together with anything not listed above, so the caller has to
        // pass one of the six comparison operators.
        default: result = a >= b; break;
    }
    return Computed(ToValue(Truth(result)), text);
}

}  // namespace zelkar::debug::detail

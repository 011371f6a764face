/*
 * Computes C expressions with the target's type sizes on numbers held in 64 bits. ToNumber turns a
 * value's bytes into a promoted Number, Apply and ApplyUnary work on Numbers, and ToValue or
 * Convert turns the result back into bytes, low byte first. Integer cuts a result to the size of
 * its type and extends it to 64 bits again; comparisons, divisions and right shifts read all 64
 * bits and depend on that. Failures come back as nullopt, with the reason in *error where the
 * function takes one.
 */
#include "debugmodel/c_arithmetic.h"

#include <bit>
#include <cmath>

#include "debugmodel/c_types.h"
#include "debuginfo/c_type_layout.h"

namespace zelkar::debug::detail {
namespace {

using tool::CType;

// Starts at the highest byte wanted, so 34 12 gives 0x1234. Fewer bytes than count leave the upper
// part zero.
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = std::min(count, bytes.size()); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// bits cut to size bytes, sign-extended back to 64 when signed.
std::uint64_t Cut(std::uint64_t bits, unsigned size, bool isSigned) {
    // The shift below would get a wrapped count for sizes above 8; size must be at least 1, since
    // 0 would shift by 64.
    if (size >= 8) return bits;
    const unsigned unused = 64 - 8 * size;
    bits = bits << unused;
    // The value's top bit now sits in bit 63, so the right shift fills with the sign or with
    // zeros: 0xFF at size 1 becomes -1 when signed, 255 when not.
    return isSigned ? std::uint64_t(std::int64_t(bits) >> unused) : bits >> unused;
}

// Wraps an overflowing result as its type would: 0x7FFF + 1 arrives as 0x8000 and at size 2,
// signed, becomes -32768.
Number Integer(std::uint64_t bits, unsigned size, bool isSigned) {
    Number n;
    n.kind = isSigned ? Number::Kind::Signed : Number::Kind::Unsigned;
    n.size = size;
    n.bits = Cut(bits, size, isSigned);
    return n;
}

// Rounding happens after each operation, not once at the end: 16777216 + 1 gives 16777216 again.
Number Real(double value) {
    Number n;
    n.kind = Number::Kind::Float;
    n.size = 4;
    n.real = double(float(value));  // sdcc computes in single precision
    return n;
}

double AsReal(const Number& n) {
    switch (n.kind) {
        case Number::Kind::Float: return n.real;
        // Without the signed cast, -1 would turn into about 1.8e19, as its bits are all ones.
        case Number::Kind::Signed: return double(std::int64_t(n.bits));
        case Number::Kind::Unsigned: return double(n.bits);
    }
    return 0;
}

// The type both operands take: float if either is; else the larger size,
// unsigned when the larger one is, or when both are that size and one is.
Number::Kind CommonKind(const Number& a, const Number& b, unsigned* size) {
    if (a.kind == Number::Kind::Float || b.kind == Number::Kind::Float) {
        *size = 4;
        return Number::Kind::Float;
    }
    *size = std::max(a.size, b.size);
    // Unsignedness counts only at the common size. With a long, an unsigned int gives a signed
    // long, which holds all its values; with an int it gives unsigned int.
    const bool aUnsigned = a.kind == Number::Kind::Unsigned && a.size == *size;
    const bool bUnsigned = b.kind == Number::Kind::Unsigned && b.size == *size;
    return aUnsigned || bUnsigned ? Number::Kind::Unsigned : Number::Kind::Signed;
}

// The integer return takes n.bits as they are, so n must not be a float there; CommonKind ensures
// that by choosing Float as soon as one operand is. An int -1 taken to unsigned int becomes 65535.
Number To(const Number& n, Number::Kind kind, unsigned size) {
    if (kind == Number::Kind::Float) return Real(AsReal(n));
    return Integer(n.bits, size, kind == Number::Kind::Signed);
}

// Both numbers must already have the same kind and size, because only a.kind picks the
// representation. Anything but the five listed operators is treated as !=, so the caller has to
// check with IsComparison first.
bool Compare(Operator op, const Number& a, const Number& b) {
    const auto compare = [op](auto x, auto y) {
        switch (op) {
            case Operator::Less: return x < y;
            case Operator::Greater: return x > y;
            case Operator::LessEqual: return x <= y;
            case Operator::GreaterEqual: return x >= y;
            case Operator::Equal: return x == y;
            default: return x != y;
        }
    };
    switch (a.kind) {
        case Number::Kind::Float: return compare(a.real, b.real);
        case Number::Kind::Signed: return compare(std::int64_t(a.bits), std::int64_t(b.bits));
        case Number::Kind::Unsigned: return compare(a.bits, b.bits);
    }
    return false;
}

// The result has the left operand's type alone; a long count does not widen an int.
std::optional<Number> Shift(Operator op, const Number& left, const Number& right, std::string* error) {
    if (left.kind == Number::Kind::Float || right.kind == Number::Kind::Float) {
        *error = std::string("\"") + Spelling(op) + "\" does not take a float";
        return std::nullopt;
    }
    if (right.kind == Number::Kind::Signed && std::int64_t(right.bits) < 0) {
        *error = "negative shift count " + std::to_string(std::int64_t(right.bits));
        return std::nullopt;
    }
    const bool isSigned = left.kind == Number::Kind::Signed;
    const unsigned width = 8 * left.size;
    // Compared in 64 bits before the count is narrowed, so a huge count cannot lose its upper half
    // and look small. 1 << 16 on an int gives 0, and -8 >> 20 gives -1.
    if (right.bits >= width) {
        // C leaves it undefined; the bits all shift out.
        const bool negative = isSigned && std::int64_t(left.bits) < 0 && op == Operator::ShiftRight;
        return Integer(negative ? ~std::uint64_t(0) : 0, left.size, isSigned);
    }
    // Less than 64 from here on, as a size is at most 8 bytes, which keeps the 64-bit shifts
    // defined.
    const unsigned count = unsigned(right.bits);
    if (op == Operator::ShiftLeft) return Integer(left.bits << count, left.size, isSigned);
    // The extension in bits supplies what shifts in: int -8 >> 1 is -4, unsigned int 0xFFF8 >> 1
    // is 0x7FFC.
    return Integer(isSigned ? std::uint64_t(std::int64_t(left.bits) >> count) : left.bits >> count, left.size,
                   isSigned);
}

}  // namespace

std::optional<Number> ToNumber(const Value& value) {
    const CType& type = value.type;
    // Pointers, arrays and functions are not numbers here, whatever their base type is.
    if (!type.declarators.empty()) return std::nullopt;
    switch (type.base) {
        case CType::Base::Char:
        case CType::Base::Short:
        case CType::Base::Int:
        case CType::Base::Long: {
            const unsigned size = tool::detail::BaseSize(type);
            if (size == 0 || size > 8 || value.bytes.size() < size) return std::nullopt;
            const bool isSigned = !type.isUnsigned;
            // The sign is taken at the type's own size, before promotion: a signed char 0xFF is -1
            // as an int, an unsigned one 255.
            const std::uint64_t bits = Cut(LittleEndian(value.bytes, size), size, isSigned);
            // char and short promote to int; unsigned short stays unsigned
            // (int cannot hold all of it at 2 bytes).
            if (size == 1) return Integer(bits, 2, true);
            return Integer(bits, size, isSigned);
        }
        case CType::Base::Bit: {
            if (value.bytes.empty()) return std::nullopt;
            const unsigned width = type.bitWidth > 1 ? type.bitWidth : 1;
            const std::uint64_t raw = LittleEndian(value.bytes, 8) >> type.bitStart;
            // A single bit is unsigned whatever its type says, so a set bit reads as 1 and not -1.
            const bool isSigned = type.bitWidth > 1 && !type.isUnsigned;
            // The mask drops the neighbours above the field; a shift by 64 would be undefined,
            // hence the test. Byte 0xB4 with bitStart 2 and bitWidth 3 gives 5, which the next
            // line makes -3 if the field is signed.
            std::uint64_t bits = width >= 64 ? raw : raw & ((std::uint64_t(1) << width) - 1);
            if (isSigned && width < 64 && (bits >> (width - 1)) & 1) bits |= ~std::uint64_t(0) << width;
            // Promoted to the smallest of int, unsigned int, long, unsigned long that holds it.
            if (isSigned) return Integer(bits, width <= 16 ? 2 : 4, true);
            if (width < 16) return Integer(bits, 2, true);
            // A 16-bit field can hold 65535, too much for int, while a 15-bit one stops at 32767.
            if (width == 16) return Integer(bits, 2, false);
            return Integer(bits, 4, width == 32 ? false : true);
        }
        case CType::Base::Float: {
            if (value.bytes.size() < 4) return std::nullopt;
            Number n;
            n.kind = Number::Kind::Float;
            n.size = 4;
            // Putting the pattern together from the bytes keeps the result independent of the
            // host's byte order: 00 00 80 3F is 1.0.
            n.real = double(std::bit_cast<float>(std::uint32_t(LittleEndian(value.bytes, 4))));
            return n;
        }
        default: return std::nullopt;
    }
}

Number Truth(bool value) { return Integer(value ? 1 : 0, 2, true); }

// The bytes are taken by shifting, low byte first, so an int -2 gives FE FF on any host.
Value ToValue(const Number& number) {
    Value value;
    if (number.kind == Number::Kind::Float) {
        value.type = FloatType();
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(float(number.real));
        for (unsigned i = 0; i < 4; ++i) value.bytes.push_back(std::uint8_t(bits >> (8 * i)));
        return value;
    }
    value.type = IntegerType(number.size, number.kind == Number::Kind::Unsigned);
    for (unsigned i = 0; i < number.size; ++i) value.bytes.push_back(std::uint8_t(number.bits >> (8 * i)));
    return value;
}

// Integers need no range check: narrowing drops the upper bytes, so 300 to char leaves 0x2C, and
// widening finds the extension already in bits.
std::optional<Value> Convert(const Number& number, const CType& to, std::string* error) {
    if (IsFloat(to)) return ToValue(Real(AsReal(number)));
    const unsigned size = tool::detail::BaseSize(to);
    std::uint64_t bits = number.bits;
    if (number.kind == Number::Kind::Float) {
        const double truncated = std::trunc(number.real);
        // These bounds, 2^64 and -2^63, are what the casts below can take; outside them, or for
        // NaN and infinity, a cast would be undefined. Truncation comes first, so -1.9 counts as
        // -1.
        if (!std::isfinite(truncated) || truncated >= 18446744073709551616.0 || truncated < -9223372036854775808.0) {
            *error = "the float " + std::to_string(number.real) + " does not fit " + to.ToString();
            return std::nullopt;
        }
        // Negative values need the signed cast to get their two's complement bits; the others use
        // the unsigned one to reach past 2^63.
        bits = truncated < 0 ? std::uint64_t(std::int64_t(truncated)) : std::uint64_t(truncated);
    }
    Value value;
    value.type = to;
    value.type.size = size;
    for (unsigned i = 0; i < size; ++i) value.bytes.push_back(std::uint8_t(bits >> (8 * i)));
    return value;
}

bool IsComparison(Operator op) {
    switch (op) {
        case Operator::Less:
        case Operator::Greater:
        case Operator::LessEqual:
        case Operator::GreaterEqual:
        case Operator::Equal:
        case Operator::NotEqual: return true;
        default: return false;
    }
}

std::optional<Number> Apply(Operator op, const Number& left, const Number& right, std::string* error) {
    // Shifts leave before the common type is worked out, since the count must not influence the
    // type of the result.
    if (op == Operator::ShiftLeft || op == Operator::ShiftRight) return Shift(op, left, right, error);
    unsigned size = 2;
    const Number::Kind kind = CommonKind(left, right, &size);
    const Number a = To(left, kind, size), b = To(right, kind, size);
    const bool isSigned = kind == Number::Kind::Signed;
    // The operands are compared in their common type, but the answer is an int: -1 == 65535u is
    // true at 2 bytes.
    if (IsComparison(op)) return Truth(Compare(op, a, b));
    if (kind == Number::Kind::Float) {
        switch (op) {
            case Operator::Add: return Real(a.real + b.real);
            case Operator::Subtract: return Real(a.real - b.real);
            case Operator::Multiply: return Real(a.real * b.real);
            case Operator::Divide:
                // Leaves the switch for the division error below it; the default case returns with
                // its own message.
                if (b.real == 0) break;
                return Real(a.real / b.real);
            default: *error = std::string("\"") + Spelling(op) + "\" does not take a float"; return std::nullopt;
        }
        *error = "division by zero";
        return std::nullopt;
    }
    // Unsigned 64-bit arithmetic wraps without undefined behaviour, and its low bytes are the same
    // for signed operands. 300 * 300 as int is 90000, cut to 24464.
    switch (op) {
        case Operator::Add: return Integer(a.bits + b.bits, size, isSigned);
        case Operator::Subtract: return Integer(a.bits - b.bits, size, isSigned);
        case Operator::Multiply: return Integer(a.bits * b.bits, size, isSigned);
        case Operator::BitAnd: return Integer(a.bits & b.bits, size, isSigned);
        case Operator::BitOr: return Integer(a.bits | b.bits, size, isSigned);
        case Operator::BitXor: return Integer(a.bits ^ b.bits, size, isSigned);
        case Operator::Divide:
        case Operator::Remainder: {
            if (b.bits == 0) {
                *error = "division by zero";
                return std::nullopt;
            }
            const bool divide = op == Operator::Divide;
            // Zero-extended operands divide directly; signed ones must first be read as int64_t.
            if (!isSigned) return Integer(divide ? a.bits / b.bits : a.bits % b.bits, size, false);
            const std::int64_t x = std::int64_t(a.bits), y = std::int64_t(b.bits);
            // The one quotient 64 bits cannot hold wraps, as it does on the target.
            if (y == -1) return Integer(divide ? std::uint64_t(0) - a.bits : 0, size, true);
            // C++ truncates toward zero as C does: -7 / 2 is -3 and -7 % 2 is -1.
            return Integer(std::uint64_t(divide ? x / y : x % y), size, true);
        }
        default: break;
    }
    *error = std::string("\"") + Spelling(op) + "\" is not an arithmetic operator";
    return std::nullopt;
}

// The operand keeps its kind and size, being promoted already: an unsigned char 0x0F arrives as
// int 15, so ~ gives -16, while - on an unsigned int 1 gives 65535.
std::optional<Number> ApplyUnary(Operator op, const Number& operand, std::string* error) {
    const bool isSigned = operand.kind == Number::Kind::Signed;
    switch (op) {
        case Operator::Plus: return operand;
        case Operator::Negate:
            if (operand.kind == Number::Kind::Float) return Real(-operand.real);
            return Integer(std::uint64_t(0) - operand.bits, operand.size, isSigned);
        case Operator::Complement:
            if (operand.kind == Number::Kind::Float) {
                *error = "\"~\" does not take a float";
                return std::nullopt;
            }
            return Integer(~operand.bits, operand.size, isSigned);
        default: break;
    }
    *error = std::string("\"") + Spelling(op) + "\" is not an arithmetic operator";
    return std::nullopt;
}

}  // namespace zelkar::debug::detail

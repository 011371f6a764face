// C arithmetic with sdcc's mcs51 sizes: the integer promotions (char and
// bits to int), the usual arithmetic conversions (int 2 bytes, long 4,
// long long 8, float 4), and the operators on the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "debugmodel/expression_parser.h"
#include "debugmodel/value.h"

namespace zelkar::debug::detail {

// A number as C computes with it, after the integer promotions.
struct Number {
    enum class Kind { Signed, Unsigned, Float };
    Kind kind = Kind::Signed;
    unsigned size = 2;       // bytes of its C type: 2 int, 4 long, 8 long long; 4 float
    std::uint64_t bits = 0;  // an integer, in 64 bits: sign-extended when Signed
    double real = 0;         // a float

    bool IsZero() const { return kind == Kind::Float ? real == 0 : bits == 0; }
};

// The number an integer, bit or float value holds, promoted; nullopt for
// any other type.
std::optional<Number> ToNumber(const Value& value);

// An int 0 or 1, as comparisons and ! give.
Number Truth(bool value);

// A computed value of the number's own type (int, unsigned int, long,
// unsigned long, long long, float).
Value ToValue(const Number& number);

// The number converted to an integer or float type (char, short, int,
// long, long long, float; signed or not), as a computed value; nullopt
// with *error for a float too large for the integer type.
std::optional<Value> Convert(const Number& number, const tool::CType& to, std::string* error);

// op on two numbers after the usual arithmetic conversions (shifts: the
// left operand's promoted type). Arithmetic, shifts, bitwise and
// comparisons; nullopt with *error for a division by zero, a negative
// shift count or an operator that does not take floats.
std::optional<Number> Apply(Operator op, const Number& left, const Number& right, std::string* error);
// < > <= >= == !=: their result is an int 0 or 1.
bool IsComparison(Operator op);

// -, +, ~ on a promoted number; nullopt with *error for ~ on a float.
std::optional<Number> ApplyUnary(Operator op, const Number& operand, std::string* error);

}  // namespace zelkar::debug::detail

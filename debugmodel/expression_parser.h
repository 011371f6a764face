// C expressions parsed into a tree: names, numbers, character constants,
// a[i], s.f, p->f, unary - + ! ~ * &, casts to C's basic types and
// pointers to them, binary arithmetic, shifts, comparisons, bitwise and
// logical operators with C's precedence, parentheses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "debuginfo/debug_info.h"

namespace zelkar::debug::detail {

enum class Operator {
    // unary
    Negate,
    Plus,
    Not,
    Complement,
    Dereference,
    AddressOf,
    // binary, from the tightest binding
    Multiply,
    Divide,
    Remainder,
    Add,
    Subtract,
    ShiftLeft,
    ShiftRight,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Equal,
    NotEqual,
    BitAnd,
    BitXor,
    BitOr,
    LogicalAnd,
    LogicalOr,
};

// "-", "*", "&&", ...
const char* Spelling(Operator op);

struct Node {
    enum class Kind {
        Integer,  // a number or character constant: value in integer, C type in type
        Real,     // a floating constant: value in real
        Name,     // name
        Unary,    // op left
        Binary,   // left op right
        Cast,     // (type) left; a struct's size is left for the evaluator to find
        Index,    // left[right]
        Member,   // left.name
        Arrow,    // left->name
    };
    Kind kind = Kind::Integer;
    std::size_t column = 0;  // where it starts (an operator's own column for Unary and Binary), from 1
    // As written, for messages: "buffer[i]", "a + 1". A view into the text
    // parsed, so that a tree takes memory in proportion to its text.
    std::string_view text;
    int height = 1;  // nodes on the longest path down from this one
    Operator op = Operator::Plus;
    std::string name;
    tool::CType type;
    std::uint64_t integer = 0;
    double real = 0;
    std::unique_ptr<Node> left, right;
};

// expression ready for a postfix or unary operator: as it is when it is a
// postfix expression ("a.b[2]", "p->x", "(*p).next"), else in parentheses.
std::string Parenthesized(std::string_view expression);

// Longer text than anyone types or pastes as one expression is refused
// before it is read.
constexpr std::size_t kMaxExpressionLength = 16384;
// Deeper than any expression a person writes, shallow enough for every
// walk over the tree (evaluating, freeing) to recurse safely.
constexpr int kMaxExpressionDepth = 200;

// The tree of text, whose nodes' texts point into text; nullptr with the
// reason and its column ("expected \")\" at column 7, found the end") in
// *error.
std::unique_ptr<Node> ParseExpression(std::string_view text, std::string* error);

}  // namespace zelkar::debug::detail

// The expression evaluator's steps, shared by Evaluate and by the children
// of a value: names to objects, reading an object, members, elements,
// pointers. Each step fails with a message in Error().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debugmodel/c_arithmetic.h"
#include "debugmodel/expression.h"
#include "debugmodel/expression_lexer.h"
#include "debugmodel/expression_parser.h"

namespace zelkar::debug::detail {

// A value while an expression is evaluated: an object in memory is read
// only when its bytes are needed (a.b[3] reads one element, not a).
struct Operand {
    Value value;
    bool loaded = false;  // value.bytes hold it; always so without a memory location
    std::string text;     // the expression it came from, for messages
};

// "text" in double quotes, for messages; a long text by its start only.
inline std::string Quote(std::string_view text) { return QuotedExcerpt(text); }

// A value computed from others: it lives nowhere and is loaded.
inline Operand Computed(Value value, std::string_view text) {
    Operand operand;
    operand.value = std::move(value);
    operand.loaded = true;
    operand.text = text;
    return operand;
}

class Evaluator {
public:
    explicit Evaluator(const EvaluationContext& context) : context_(context) {}

    std::optional<Operand> Evaluate(const Node& node);

    // The object's bytes read from the target, when they are not yet.
    bool Load(Operand& operand);
    // Arrays become pointers to their first element and functions code
    // pointers, as C's operands do; everything else is read.
    bool Decay(Operand& operand);
    // What the value is as C shows a result: read, a function as its address.
    std::optional<Value> Result(Operand operand);

    std::optional<Operand> Dereference(Operand pointer);
    std::optional<Operand> AddressOf(const Operand& object);
    std::optional<Operand> MemberOf(const Operand& object, const std::string& name);
    std::optional<Operand> ElementOf(const Operand& array, std::int64_t index);

    const std::string& Error() const { return error_; }

private:
    std::optional<Operand> Name(const Node& node);
    std::optional<Operand> Unary(const Node& node);
    std::optional<Operand> Binary(const Node& node);
    std::optional<Operand> Logical(const Node& node);
    std::optional<Operand> Cast(const Node& node);
    std::optional<Operand> Index(const Node& node);
    std::optional<Operand> Arrow(const Node& node);

    // Pointer arithmetic and comparisons, when an operand is a pointer.
    std::optional<Operand> PointerArithmetic(Operator op, const Operand& left, const Operand& right,
                                             std::string_view text);
    std::optional<Operand> PointerComparison(Operator op, const Operand& left, const Operand& right,
                                             std::string_view text);
    std::optional<Operand> PointerPlus(const Operand& pointer, std::int64_t count, std::string_view text);

    // The promoted number of a loaded arithmetic operand.
    std::optional<Number> NumberOf(Operand& operand, const char* what);
    // Whether a scalar operand is nonzero, as ! && || see it.
    std::optional<bool> TruthOf(Operand& operand);

    std::nullopt_t Fail(std::string message);

    const EvaluationContext& context_;
    std::string error_;
};

}  // namespace zelkar::debug::detail

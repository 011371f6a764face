// C expressions over a stopped target, for print, display, x, watches and
// hovers: names of the selected frame, its module and the program;
// numbers and character constants; a[i], s.f, p->f, *p, &x; unary - + ! ~;
// casts to C's basic types and pointers to them; * / % + - << >> < > <= >=
// == != & ^ | && || with C's promotions at sdcc's mcs51 sizes.
//
//   const zelkar::debug::EvaluationContext context{info, target, info.FunctionAt(pc), true};
//   const zelkar::debug::Evaluation result = zelkar::debug::Evaluate("buffer[i] + 1", context);
//   if (result.value) print(FormatValue(*result.value, info)); else print(result.error);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debugmodel/target_view.h"
#include "debugmodel/value.h"

namespace zelkar::debug {

struct EvaluationContext {
    const tool::DebugInfo& info;
    TargetView& target;
    // The selected frame's function: names are its locals and parameters
    // first, then its module's file statics, then globals. nullptr (no
    // frame): globals, then any module's file statics.
    const tool::Function* function = nullptr;
    // R0-R7 hold the selected frame's register locals: true for the
    // innermost frame only. In an outer frame they hold the callee's values
    // by then: a register local is read from where savedRegisters says the
    // frame's R0-R7 were kept (StackFrame::registers), and is "not known
    // here" where nothing kept them.
    bool registersLive = true;
    const std::array<std::optional<std::uint8_t>, 8>* savedRegisters = nullptr;
};

// An expression's value, or why there is none: a syntax error with its
// column, a name that does not exist or has no location, a read the target
// refused, a division by zero...
struct Evaluation {
    std::optional<Value> value;
    std::string error;
};

// Parses and evaluates text, reading only what it needs from the target
// (the right side of && and || only when C would).
Evaluation Evaluate(std::string_view text, const EvaluationContext& context);

// The value as C-like text: as tool::FormatValue shows it, with structs
// and unions member by member ("{x = -2, y = 9 '\t', z = 70000}").
std::string FormatValue(const Value& value, const tool::DebugInfo& info);

// Text in quotes for a message: a long text by its first 60 characters
// and "...", so that no message repeats a whole pasted page.
std::string QuotedExcerpt(std::string_view text, char quote = '"');

}  // namespace zelkar::debug

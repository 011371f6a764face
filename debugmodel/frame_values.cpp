/*
 * Gathers values for display from debug symbols and the target: a frame's arguments and the result
 * of a function that has just returned. Arguments are matched to the frame's function and
 * evaluated by name, then formatted as text. Results bypass the evaluator: the return type gives
 * the size, and the bytes come straight from SFRs, so they must be read before further code
 * changes those registers.
 */
#include "debugmodel/frame_values.h"

#include <array>

#include "debugmodel/c_types.h"
#include "debugmodel/expression.h"

namespace zelkar::debug {

std::string FrameArguments(const CallStack& stack, std::size_t index, TargetView& target, const tool::DebugInfo& info) {
    if (index >= stack.frames.size()) return {};
    const StackFrame& frame = stack.frames[index];
    if (!frame.function || frame.library) return {};
    const EvaluationContext context{info, target, frame.function, index == 0, index == 0 ? nullptr : &frame.registers};
    std::string text;
    for (const tool::Symbol& symbol : info.Symbols()) {
        // The module is compared too, since static functions in different modules may share a
        // name.
        if (!symbol.parameter || symbol.function != frame.function->name || symbol.module != frame.function->module) {
            continue;
        }
        const Evaluation value = Evaluate(symbol.name, context);
        text += (text.empty() ? "" : ", ") + symbol.name + "=" +
                (value.value ? FormatValue(*value.value, info) : std::string("<not known here>"));
    }
    return text;
}

std::optional<Value> ReturnedValue(TargetView& target, const tool::DebugInfo& info, const tool::Function& function) {
    // The function's record has its type; one without (from a .map) may
    // have a symbol of it.
    const tool::CType* type = detail::IsFunction(function.type) ? &function.type : nullptr;
    for (const tool::Symbol& s : info.Symbols()) {
        // Once type is set this test fails, so the function's own record wins, then the first
        // matching symbol.
        if (!type && s.name == function.name && s.module == function.module && detail::IsFunction(s.type)) {
            type = &s.type;
        }
    }
    if (!type) return std::nullopt;
    Value value;
    value.type = detail::Inner(*type, info);
    // A void* result has a declarator, so it is not mistaken for void.
    const bool scalar = value.type.declarators.empty();
    if (scalar && value.type.base == tool::CType::Base::Void) return std::nullopt;
    if (scalar && value.type.base == tool::CType::Base::Bit) {  // a __bit comes back in the carry
        std::uint8_t psw = 0;
        if (!target.Read(tool::Space::Sfr, 0xD0, &psw, 1)) return std::nullopt;
        value.type.size = 1;
        // Carry is bit 7 of PSW: 0x80 gives 1, 0x7F gives 0.
        value.bytes = {std::uint8_t(psw >> 7)};
        return value;
    }
    const unsigned size = value.type.size;
    // Also keeps the loop's index within the four registers.
    if (size == 0 || size > 4) return std::nullopt;
    // sdcc's return registers, low byte first.
    constexpr std::array<std::uint8_t, 4> kReturnRegisters{0x82, 0x83, 0xF0, 0xE0};  // DPL, DPH, B, ACC
    // A two-byte 0x1234 is stored as 0x34 from DPL, then 0x12 from DPH; one failed read discards
    // the whole value.
    for (unsigned i = 0; i < size; ++i) {
        std::uint8_t byte = 0;
        if (!target.Read(tool::Space::Sfr, kReturnRegisters[i], &byte, 1)) return std::nullopt;
        value.bytes.push_back(byte);
    }
    return value;
}

}  // namespace zelkar::debug

// C expressions at the prompt: print, display, info locals, and x of an
// expression's object.
#include "debugmodel/expression.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/commands/hex_dump.h"
#include "hosttool/commands/memory_spaces.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::tool {

namespace {

// Puts one space between words and none before the first. With no words from that index on, the
// result is empty, which Print takes as a missing expression.
std::string Joined(const std::vector<std::string>& words, std::size_t from = 0) {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
    return text;
}

}  // namespace

// Frame 0 needs no stack walk: the live PC names the function, and selectedRegisters_ keeps its
// old contents. For an outer frame the stack is walked afresh and that frame's registers are
// copied into selectedRegisters_ for SelectedContext to hand on.
const Function* CommandInterpreter::SelectedFunction(bool* innermost) {
    if (selectedFrame_ == 0) {
        if (innermost != nullptr) *innermost = true;
        return info_.FunctionAt(session_.Pc());
    }
    const debug::CallStack stack = WalkStack();
    // The target may have run since the frame was chosen, leaving a shorter stack. An index past
    // its end falls back to the innermost frame, and innermost is set after that so it reflects
    // the fallback.
    if (selectedFrame_ >= stack.frames.size()) selectedFrame_ = 0;
    if (innermost != nullptr) *innermost = selectedFrame_ == 0;
    selectedRegisters_ = stack.frames[selectedFrame_].registers;
    return stack.frames[selectedFrame_].function;
}

// SelectedFunction has to run first, since it fills both innermost and selectedRegisters_. The
// innermost frame gets a null register pointer instead of saved registers. For an outer frame the
// context points at the member itself, so a later SelectedFunction call changes what an earlier
// context sees.
debug::EvaluationContext CommandInterpreter::SelectedContext(debug::TargetView& target) {
    bool innermost = true;
    const Function* function = SelectedFunction(&innermost);
    return debug::EvaluationContext{info_, target, function, innermost, innermost ? nullptr : &selectedRegisters_};
}

debug::Evaluation CommandInterpreter::EvaluateHere(const std::string& expression) {
    SessionTargetView target(session_);
    return debug::Evaluate(expression, SelectedContext(target));
}

// For a pointer to char, the text it points to (up to 32 characters), as
// a C programmer expects to see a string.
std::string CommandInterpreter::PointedText(const debug::Value& pointer) {
    // Exactly one declarator, a pointer, on base char: char * qualifies, while char ** has two
    // declarators and gives no text.
    const CType& type = pointer.type;
    if (type.declarators.size() != 1 || type.declarators[0].kind != CType::Declarator::Pointer ||
        type.base != CType::Base::Char) {
        return {};
    }
    const auto target = debug::PointerTarget(pointer);
    if (!target) return {};
    std::uint8_t text[32];
    SessionTargetView view(session_);
    if (!view.Read(target->space, target->address, text, sizeof text)) return {};
    std::string shown = " \"";
    // The first zero ends the text, so for 'H', 'i', 0 the result is "Hi" and the bytes after it
    // are not looked at. An unprintable byte before any zero drops the text altogether, and 32
    // printable bytes without a zero end in dots.
    for (std::uint8_t c : text) {
        if (c == 0) return shown + "\"";
        if (c < 0x20 || c >= 0x7F) return {};  // not a text
        shown += static_cast<char>(c);
    }
    return shown + "...\"";
}

// The place follows the type in the brackets, and its comma is left out when DescribeLocation
// gives an empty string.
std::string CommandInterpreter::ValueText(const std::string& expression, const debug::Value& value) {
    const std::string where = debug::DescribeLocation(value.location);
    return expression + " = " + debug::FormatValue(value, info_) + PointedText(value) + "    (" + TypeName(value.type) +
           (where.empty() ? "" : ", " + where) + ")";
}

CommandInterpreter::Outcome CommandInterpreter::Print(const Arguments& args) {
    const std::string expression = Joined(args);
    if (expression.empty()) return Fail("usage: print EXPR");
    if (!info_.HasSymbols()) return Fail("no symbols: no .cdb or .map file beside the HEX file");
    const debug::Evaluation result = EvaluateHere(expression);
    if (!result.value) return Fail(result.error);
    console_.Print(ValueText(expression, *result.value) + "\n");
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Display(const Arguments& args) {
    if (!args.empty()) {
        const std::string expression = Joined(args);
        // Evaluated before it is stored, so an expression that fails now takes no number. The
        // number shown is the list size after the push, which is the index plus one.
        const debug::Evaluation result = EvaluateHere(expression);
        if (!result.value) return Fail(result.error);
        displays_.push_back(expression);
        console_.Print(std::to_string(displays_.size()) + ": " + ValueText(expression, *result.value) + "\n");
        return Outcome::Done;
    }
    ShowDisplays();
    return Outcome::Done;
}

CommandInterpreter::Outcome CommandInterpreter::Undisplay(const Arguments& args) {
    const auto n = args.size() == 1 ? ParseNumber(args[0]) : std::nullopt;
    if (!n) return Fail("usage: undisplay N");
    // Zero is tested before the subtraction, which would otherwise wrap to a huge index. An empty
    // slot is a display already removed.
    if (*n == 0 || *n > displays_.size() || displays_[*n - 1].empty()) {
        return Fail("no display " + args[0] + "; display lists them");
    }
    displays_[*n - 1].clear();  // the others keep their numbers
    return Outcome::Done;
}

// ReportStop calls this after each reported stop. An expression that no longer evaluates, perhaps
// because its local is out of scope, prints its error in its own row and the remaining ones still
// follow.
void CommandInterpreter::ShowDisplays() {
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        if (displays_[i].empty()) continue;
        const debug::Evaluation result = EvaluateHere(displays_[i]);
        console_.Print(std::to_string(i + 1) + ": " +
                       (result.value ? ValueText(displays_[i], *result.value) : displays_[i] + ": " + result.error) +
                       "\n");
    }
}

CommandInterpreter::Outcome CommandInterpreter::InfoLocals() {
    SessionTargetView target(session_);
    // One context serves all the locals, so an outer frame costs a single stack walk however many
    // locals there are.
    const debug::EvaluationContext context = SelectedContext(target);
    const Function* function = context.function;
    if (function == nullptr) return Fail("the selected frame is in no function with symbols");
    std::string text;
    for (const Symbol& symbol : info_.Symbols()) {
        // The module is compared as well as the name, because static functions in two modules may
        // share a name.
        if (symbol.scope != Symbol::Scope::Local || symbol.function != function->name ||
            symbol.module != function->module) {
            continue;
        }
        const debug::Evaluation result = debug::Evaluate(symbol.name, context);
        text += result.value ? ValueText(symbol.name, *result.value) : symbol.name + ": " + result.error;
        text += "\n";
    }
    console_.Print(text.empty() ? "No locals.\n" : text);
    return Outcome::Done;
}

// x EXPR [LEN]: the bytes of the object EXPR names, or of what a pointer
// points at.
CommandInterpreter::Outcome CommandInterpreter::ExamineExpression(const Arguments& args) {
    std::optional<std::uint32_t> length;
    std::size_t words = args.size();
    // With two or more words, a last word that reads as a number is the length and leaves the
    // expression: x buf 32 evaluates buf. Otherwise all the words belong to the expression.
    if (args.size() >= 2) {
        length = ParseNumber(args.back());
        if (length) --words;
    }
    const std::string expression = Joined(std::vector<std::string>(args.begin(), args.begin() + words));
    const debug::Evaluation result = EvaluateHere(expression);
    if (!result.value) {
        // A misspelt space is the likelier mistake when an address follows.
        if (args.size() >= 2) {
            return Fail("unknown memory space " + debug::QuotedExcerpt(args[0]) + "; the spaces are " +
                        MemorySpaceNames() + " (as an expression: " + result.error + ")");
        }
        return Fail(result.error);
    }
    if (length && *length == 0) return Fail("a length is a number from 1 up");
    const debug::Value& value = *result.value;
    Space space = Space::Unknown;
    // The default length is the object's own size, or 1 when the type reports none.
    std::uint32_t start = 0, size = value.type.size > 0 ? value.type.size : 1;
    // Tested before the value's own location, so a pointer variable shows what it points at rather
    // than its own bytes, 16 of them unless a length was given.
    if (const auto target = debug::PointerTarget(value)) {
        space = target->space;
        start = target->address;
        size = 16;
    } else if (value.location.kind == debug::Location::Kind::Memory) {
        space = value.location.space;
        start = value.location.address;
    } else {
        return Fail(expression + " is not in memory: x shows memory (x SPACE ADDR [LEN] for any address)");
    }
    // Goes by way of the space's name to reach the row with its range and driver tag; a space
    // whose name is not in that table cannot be dumped.
    const auto info = FindMemorySpace(SpaceName(space));
    if (!info) return Fail(expression + " lives in " + SpaceName(space) + ", which x cannot show");
    std::uint32_t count = length.value_or(size);
    if (start < info->first || start > info->last) return Fail(expression + " is outside " + info->name);
    // Cut at the end of the space: from 0xFFF8 in xdata, 0xFFFF - 0xFFF8 + 1 leaves 8 of 16 bytes.
    // The range check above must come first, or the unsigned subtraction could wrap.
    if (count > info->last - start + 1) count = info->last - start + 1;
    std::vector<std::uint8_t> bytes;
    if (!session_.Read(DriverAddress(*info, start), count, bytes)) return Fail("the probe did not deliver the memory");
    console_.Print(HexDump(start, bytes));
    return Outcome::Done;
}

}  // namespace zelkar::tool

// The stopped program: its stack, scopes, variables and expressions.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

#include <cctype>
#include <limits>

#include "dap/memory_reference.h"
#include "dap/request_arguments.h"
#include "dap/sfr_groups.h"
#include "debugmodel/value_children.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::dap {

using namespace detail;

namespace {

// Frames, children: a bound well past any real count that still fits a
// 32-bit size_t.
constexpr long long kMaxCount = 0x7FFFFFFF;

// Where a value in memory lives, as readMemory takes it: nullopt for a
// computed value, registers, bits and spaces readMemory does not read.
std::optional<std::string> MemoryReferenceOf(const debug::Value& value) {
    if (value.location.kind != debug::Location::Kind::Memory) return std::nullopt;
    const auto space = tool::FindMemorySpace(tool::SpaceName(value.location.space));
    if (!space || value.location.address < space->first || value.location.address > space->last) return std::nullopt;
    return FormatMemoryReference({*space, value.location.address});
}

}  // namespace

// --- Inspection --------------------------------------------------------------

void Adapter::StackTrace(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = ArgumentsOf(request);
    // startFrame and levels page the stack. Both fall back to 0, and levels 0 means the rest of
    // it. Neither exceeds 0x7FFFFFFF, so first + levels fits even a 32-bit size_t. With first 2
    // and levels 3, frames 2, 3 and 4 go out.
    const auto first = static_cast<std::size_t>(IntegerField(arguments, "startFrame", 0, kMaxCount, 0));
    const auto levels = static_cast<std::size_t>(IntegerField(arguments, "levels", 0, kMaxCount, 0));
    const debug::CallStack& stack = Stack();
    Json frames = Json::array();
    for (std::size_t i = first; i < stack.frames.size() && (levels == 0 || i < first + levels); ++i) {
        const debug::StackFrame& f = stack.frames[i];
        Json frame{{"id", i}, {"instructionPointerReference", Hex4(f.pc)}, {"line", 0}, {"column", 0}};
        // Code without a function of the .cdb's or the map's (startup): its
        // nearest label.
        frame["name"] = f.function != nullptr ? debug::FrameName(f) : info_.CodeName(f.pc).value_or(Hex4(f.pc));
        if (f.interrupt) frame["name"] = frame["name"].get<std::string>() + " <interrupt>";
        if (f.line != nullptr) {
            frame["line"] = f.line->line - (linesStartAt1_ ? 0 : 1);
            frame["column"] = linesStartAt1_ ? 1 : 0;
            frame["source"] = {{"name", f.line->file}};
            if (std::string path = SourcePath(f.line->file); !path.empty()) {
                frame["source"]["path"] = std::move(path);
            } else {
                frame["source"]["presentationHint"] = "deemphasize";
            }
        } else {
            frame["presentationHint"] = "subtle";
        }
        frames.push_back(std::move(frame));
    }
    Respond(request, {{"stackFrames", std::move(frames)}, {"totalFrames", stack.frames.size()}});
}

// Looks a file up once and remembers the path, a failure as an empty string, so the console
// message below appears once per file until the search folders change.
std::string Adapter::SourcePath(const std::string& file) {
    const tool::SourceFolders& folders = interpreter_->SourceSearch();
    // The remembered answers hold for the folders they were found under. The failures have to go
    // as well: a file missed before may be found in a folder added since.
    if (folders.added != sourcePathsFolders_.added || folders.workspace != sourcePathsFolders_.workspace) {
        sourcePaths_.clear();  // a directory typed in the console
        sourcePathsFolders_ = folders;
    }
    if (const auto known = sourcePaths_.find(file); known != sourcePaths_.end()) return known->second;
    const tool::SourceLookup lookup = info_.FindSource(file, folders);
    if (!lookup.found) {
        std::string where;
        for (const std::string& folder : lookup.lookedIn) where += (where.empty() ? "" : ", ") + folder;
        Output("console", "zelkar: source not found: looked for " + file + " in " + where +
                              "; \"sourceDirs\" in the launch configuration adds folders\n");
    }
    return sourcePaths_.emplace(file, lookup.found ? lookup.path : std::string()).first->second;
}

// The Locals reference carries the frame: kFirstLocalsReference + 2 stands for frame 2, and
// Variables subtracts the base again. The other three references are the same whichever frame is
// asked about.
void Adapter::Scopes(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const int frameId = FrameIdOf(ArgumentsOf(request), std::nullopt);
    Respond(
        request,
        {{"scopes", Json::array({{{"name", "Locals"},
                                  {"presentationHint", "locals"},
                                  {"variablesReference", kFirstLocalsReference + frameId},
                                  {"expensive", false}},
                                 {{"name", "Registers"},
                                  {"presentationHint", "registers"},
                                  {"variablesReference", kRegistersReference},
                                  {"expensive", false}},
                                 {{"name", "Globals"}, {"variablesReference", kGlobalsReference}, {"expensive", false}},
                                 {{"name", "SFRs"}, {"variablesReference", kSfrsReference}, {"expensive", true}}})}});
}

// True means the request has already been answered with a refusal, and the caller must return at
// once.
bool Adapter::RefuseUnknownThread(const Json& request) {
    // The full range is allowed so that a wrong number reaches the comparison below and gets the
    // message that names the one thread.
    const long long thread = IntegerField(ArgumentsOf(request), "threadId", std::numeric_limits<long long>::min(),
                                          std::numeric_limits<long long>::max());
    if (thread == kThreadId) return false;
    Refuse(request, "no thread " + std::to_string(thread) + ": the 8051 has one, thread " + std::to_string(kThreadId));
    return true;
}

// Gives a frame index that exists at this stop, or throws ArgumentProblem. Where the caller has a
// fallback, an absent or null frameId gives that fallback unchecked: Evaluate passes 0, Scopes
// passes none. The check may walk the stack on the target, so both callers turn away a running
// target first.
int Adapter::FrameIdOf(const Json& arguments, std::optional<int> fallback) {
    if (fallback && (!arguments.contains("frameId") || arguments["frameId"].is_null())) return *fallback;
    const long long frame = IntegerField(arguments, "frameId", std::numeric_limits<long long>::min(),
                                         std::numeric_limits<long long>::max());
    const std::size_t frames = Stack().frames.size();
    if (frame < 0 || static_cast<unsigned long long>(frame) >= frames) {
        throw ArgumentProblem("no frame " + std::to_string(frame) + " at this stop: its stack has " +
                              std::to_string(frames) + (frames == 1 ? " frame" : " frames") + ", from 0");
    }
    return static_cast<int>(frame);
}

// Walks the stack at the first use and keeps it until stack_ is reset. The reference and pointers
// into its frames are void after a reset, so they must not be held across one.
const debug::CallStack& Adapter::Stack() {
    if (!stack_) {
        tool::SessionTargetView target(*session_);
        stack_ = debug::WalkCallStack(target, info_);
    }
    return *stack_;
}

// Evaluates as seen from one frame, handing its function and saved registers to debug::Evaluate.
// kNoFrame hands over neither, which is how Variables reads globals. Another number outside the
// stack is taken as frame 0.
debug::Evaluation Adapter::EvaluateIn(const std::string& expression, int frameId) {
    const tool::Function* function = nullptr;
    const std::array<std::optional<std::uint8_t>, 8>* saved = nullptr;
    if (frameId != kNoFrame) {
        const debug::CallStack& stack = Stack();
        if (frameId < 0 || static_cast<std::size_t>(frameId) >= stack.frames.size()) frameId = 0;
        function = stack.frames[static_cast<std::size_t>(frameId)].function;
        saved = &stack.frames[static_cast<std::size_t>(frameId)].registers;
    }
    tool::SessionTargetView target(*session_);
    return debug::Evaluate(expression, debug::EvaluationContext{info_, target, function, frameId == 0, saved});
}

// Gives a reference under which Variables lists the value's children, or 0 when it has none. The
// expression and frame are stored, not the value, and evaluated again when the client opens it.
// The reference is the position in expansions_: the third entry gets kFirstExpansion + 2, so
// removing a single entry would shift those after it.
int Adapter::Expandable(const debug::Value& value, const std::string& expression, int frameId) {
    if (debug::ChildCount(value, info_) == 0) return 0;
    expansions_.push_back({expression, frameId});
    return kFirstExpansion + static_cast<int>(expansions_.size()) - 1;
}

Json Adapter::Variable(const std::string& name, const std::string& expression, const debug::Evaluation& value,
                       int frameId) {
    Json variable{{"name", name}, {"evaluateName", expression}, {"variablesReference", 0}};
    // An expression that fails still gets its row, with the error as its value, so one bad
    // variable does not cost the client the rest of the list.
    if (!value.value) {
        variable["value"] = value.error;
        return variable;
    }
    variable["value"] = debug::FormatValue(*value.value, info_);
    variable["type"] = tool::TypeName(value.value->type);
    variable["variablesReference"] = Expandable(*value.value, expression, frameId);
    if (const auto reference = MemoryReferenceOf(*value.value)) variable["memoryReference"] = *reference;
    // Above 100 elements an array's count is told, so the client can fetch it in pieces through
    // start and count; an array of exactly 100 goes out without it. A struct gets no count,
    // however many members it has.
    if (const std::size_t count = debug::ChildCount(*value.value, info_);
        count > 100 && !value.value->type.declarators.empty() &&
        value.value->type.declarators.front().kind == tool::CType::Declarator::Array) {
        variable["indexedVariables"] = count;
    }
    return variable;
}

namespace {

// Not a function, not sdcc's copy of initial values in code memory, and
// of a type the debug information names.
bool IsProgramVariable(const tool::Symbol& symbol) {
    const tool::CType& type = symbol.type;
    if (symbol.compilerMade) return false;
    if (!type.declarators.empty() && type.declarators.front().kind == tool::CType::Declarator::Function) return false;
    return !symbol.name.starts_with("__xinit_");
}

// An sfr, or a bit of a bit-addressable sfr, as sdcc's headers declare them.
bool IsSfrDeclaration(const tool::Symbol& symbol) {
    // On the 8051, bit addresses from 0x80 up lie in the sfrs and those below in internal RAM. A
    // bit at 0x07 thus counts as the program's own variable and one at 0x80 does not; a bit
    // without a known address counts as the program's.
    return symbol.space == tool::Space::Sfr ||
           (symbol.space == tool::Space::Bit && symbol.address.has_value() && *symbol.address >= 0x80);
}

// reset, set, write and flash change registers or memory in place: the
// editor reads its views again.
bool ChangesTheStop(const std::string& command) {
    const std::vector<std::string> words = tool::SplitWords(command);
    if (words.empty()) return false;
    for (const char* changing : {"reset", "set", "write", "flash"}) {
        if (words[0] == changing) return true;
    }
    return false;
}

}  // namespace

void Adapter::Variables(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = ArgumentsOf(request);
    // The range is that of int, so zero, negative and outdated numbers get through to the branches
    // below and can be refused there with the message of unknown.
    const auto reference = static_cast<int>(IntegerField(
        arguments, "variablesReference", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // This answers but does not leave the method: a branch that calls it must return, or the
    // Respond at the end would answer the request a second time.
    const auto unknown = [&] {
        Refuse(request, "no variables reference " + std::to_string(reference) +
                            " at this stop: references last until the target runs again");
    };
    Json variables = Json::array();
    if (reference == kRegistersReference) {
        for (const auto& line : session_->Registers()) {
            variables.push_back({{"name", line.name}, {"value", line.value}, {"variablesReference", 0}});
        }
    } else if (reference == kSfrsReference) {
        for (std::size_t g = 0; g < std::size(kSfrGroups); ++g) {
            variables.push_back({{"name", kSfrGroups[g].name},
                                 {"value", ""},
                                 {"variablesReference", kFirstSfrGroupReference + static_cast<int>(g)}});
        }
    } else if (reference >= kFirstSfrGroupReference &&
               reference < kFirstSfrGroupReference + static_cast<int>(std::size(kSfrGroups))) {
        const SfrGroup& group = kSfrGroups[reference - kFirstSfrGroupReference];
        for (int i = 0; i < group.count; ++i) {
            std::vector<std::uint8_t> byte;
            // Each register is read by itself, so one that fails shows a text in place of its
            // value and the others still come. A read that brings back anything but one byte
            // counts as failed.
            const bool read = session_->Read(DataAddress(group.registers[i].address), 1, byte) && byte.size() == 1;
            char text[8] = "?";
            if (read) std::snprintf(text, sizeof text, "0x%02X", byte[0]);
            variables.push_back({{"name", group.registers[i].name},
                                 {"value", read ? text : "the probe did not deliver it"},
                                 {"variablesReference", 0},
                                 {"memoryReference",
                                  FormatMemoryReference({*tool::FindMemorySpace("sfr"), group.registers[i].address})}});
        }
    } else if (reference == kGlobalsReference || reference == kDeclaredSfrsReference) {
        // A program's header declares a hundred sfr and sbit names; they
        // wait behind one entry so the program's own variables stand out.
        const bool listingDeclared = reference == kDeclaredSfrsReference;
        // One loop serves both lists: the globals leave out the sfr declarations and count them,
        // and the entry behind that count lists just those. The ones left out are not evaluated
        // until the client opens that entry.
        std::size_t declaredLeftOut = 0;
        for (const tool::Symbol& symbol : info_.Symbols()) {
            if (symbol.scope == tool::Symbol::Scope::Local) continue;
            if (!IsProgramVariable(symbol)) continue;
            if (IsSfrDeclaration(symbol) != listingDeclared) {
                if (!listingDeclared) ++declaredLeftOut;
                continue;
            }
            // kNoFrame keeps the stopped function out of the evaluation, so a local of the same
            // name does not stand in for the global.
            variables.push_back(Variable(symbol.name, symbol.name, EvaluateIn(symbol.name, kNoFrame), kNoFrame));
        }
        if (declaredLeftOut > 0) {
            variables.push_back({{"name", "sfr and sbit"},
                                 {"value", std::to_string(declaredLeftOut) + " names"},
                                 {"presentationHint", {{"kind", "virtual"}}},
                                 {"variablesReference", kDeclaredSfrsReference}});
        }
    } else if (reference >= kFirstLocalsReference && reference < kFirstExpansion) {
        const int frameId = reference - kFirstLocalsReference;
        const debug::CallStack& stack = Stack();
        if (static_cast<std::size_t>(frameId) >= stack.frames.size()) {
            unknown();
            return;
        }
        // Right after a stepOut the innermost frame's Locals lead with what
        // the function stepped out of returned.
        if (interpreter_ && interpreter_->LastReturned() && frameId == 0) {
            const auto& returned = interpreter_->LastReturned();
            variables.push_back({{"name", returned->function + "() returned"},
                                 {"value", debug::FormatValue(returned->value, info_)},
                                 {"type", returned->value.type.ToString()},
                                 {"presentationHint", {{"attributes", Json::array({"readOnly"})}}},
                                 {"variablesReference", 0}});
        }
        if (const tool::Function* function = stack.frames[static_cast<std::size_t>(frameId)].function) {
            for (const tool::Symbol& symbol : info_.Symbols()) {
                // The module is compared as well as the name, since C lets two source files each
                // have a static function of the same name.
                if (symbol.scope != tool::Symbol::Scope::Local || symbol.function != function->name ||
                    symbol.module != function->module) {
                    continue;
                }
                variables.push_back(Variable(symbol.name, symbol.name, EvaluateIn(symbol.name, frameId), frameId));
            }
        }
    } else if (reference >= kFirstExpansion &&
               static_cast<std::size_t>(reference - kFirstExpansion) < expansions_.size()) {
        // This has to be a copy: Variable below calls Expandable, which appends to expansions_ and
        // may move its storage, leaving a reference dangling.
        const Expansion expansion = expansions_[static_cast<std::size_t>(reference - kFirstExpansion)];
        const debug::Evaluation parent = EvaluateIn(expansion.expression, expansion.frameId);
        // When the parent no longer evaluates, the client gets an empty list rather than a
        // refusal.
        if (parent.value) {
            const tool::Function* function = nullptr;
            const std::array<std::optional<std::uint8_t>, 8>* saved = nullptr;
            if (expansion.frameId != kNoFrame) {
                function = Stack().frames[static_cast<std::size_t>(expansion.frameId)].function;
                saved = &Stack().frames[static_cast<std::size_t>(expansion.frameId)].registers;
            }
            tool::SessionTargetView target(*session_);
            const debug::EvaluationContext context{info_, target, function, expansion.frameId == 0, saved};
            // The client pages through large arrays: start 100 and count 50 ask for fifty children
            // from index 100 on. A count that is 0 or absent asks for the rest.
            const auto first = static_cast<std::size_t>(IntegerField(arguments, "start", 0, kMaxCount, 0));
            const auto count = static_cast<std::size_t>(IntegerField(arguments, "count", 0, kMaxCount, 0));
            for (const debug::Child& child :
                 debug::Children(*parent.value, expansion.expression, context, first,
                                 count == 0 ? std::numeric_limits<std::size_t>::max() : count)) {
                variables.push_back(Variable(child.name, child.expression, child.value, expansion.frameId));
            }
        }
    } else {
        unknown();
        return;
    }
    Respond(request, {{"variables", std::move(variables)}});
}

void Adapter::Evaluate(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const std::string expression = arguments.at("expression").get<std::string>();
    const std::string context = arguments.value("context", "repl");
    // The console evaluates C as the Watch view does; a zelkar command is
    // typed after the command mark.
    const std::size_t first = expression.find_first_not_of(" \t");
    if (context == "repl") {
        // first is checked before compare, which throws for a position past the end, as an
        // expression of blanks would give. One character is compared and one skipped, so
        // kCommandMark has to be one character long. In contexts other than repl the mark is not
        // looked for and the text goes to the evaluator.
        if (first != std::string::npos && expression.compare(first, 1, kCommandMark) == 0) {
            RunConsoleCommand(request, expression.substr(first + 1));
            return;
        }
    }
    const int frameId = FrameIdOf(arguments, 0);
    const debug::Evaluation result = EvaluateIn(expression, frameId);
    if (!result.value) {
        std::string why = result.error;
        // The hint is for a command typed without its mark: "help" gets it when it fails as C, a
        // failed "5 +" does not. The cast to unsigned char is needed because isalpha is undefined
        // for negative values other than EOF.
        if (context == "repl" && first != std::string::npos &&
            (std::isalpha(static_cast<unsigned char>(expression[first])) != 0 || expression[first] == '?')) {
            why += " (zelkar's commands are typed after \"" + std::string(kCommandMark) + "\", as in \"" +
                   kCommandMark + " help\")";
        }
        Refuse(request, why);
        return;
    }
    Json body{{"result", debug::FormatValue(*result.value, info_)},
              {"type", tool::TypeName(result.value->type)},
              {"variablesReference", Expandable(*result.value, expression, frameId)}};
    if (const auto reference = MemoryReferenceOf(*result.value)) body["memoryReference"] = *reference;
    Respond(request, body);
}

void Adapter::RunConsoleCommand(const Json& request, const std::string& command) {
    // A command that moves the target runs as continue and the steps do: on
    // the run thread, pause stops it, a stopped event follows.
    if (const auto motion = tool::CommandInterpreter::MotionOf(command);
        motion != tool::CommandInterpreter::Motion::None) {
        // The answer and the continued event go out before StartRun, so a stopped event from the
        // run cannot overtake them.
        Respond(request, {{"result", ""}, {"variablesReference", 0}});
        Event("continued", {{"threadId", kThreadId}, {"allThreadsContinued", true}});
        StartRun(command, motion == tool::CommandInterpreter::Motion::Runs ? "breakpoint" : "step", true);
        return;
    }
    bool ok = false;
    std::string text = Capture(command, &ok);
    stack_.reset();  // reset, set or write may have changed what the views show
    // References to expanded values go too, since their expressions may now give something else.
    // Both caches are dropped before ok is looked at, because a command that failed may still have
    // changed something on its way.
    expansions_.clear();
    if (!ok) {
        Refuse(request, text.empty() ? "the command failed" : WithoutLineEnd(text));
        return;
    }
    // The comparison is by words, so blanks around help do not matter, while help followed by
    // another word gets no extra text.
    if (tool::SplitWords(command) == std::vector<std::string>{"help"}) text += kConsoleHelp;
    Respond(request, {{"result", WithoutLineEnd(text)}, {"variablesReference", 0}});
    if (clientTakesInvalidated_ && ChangesTheStop(command)) {
        Event("invalidated", {{"areas", Json::array({"stacks", "variables"})}});
    }
}

}  // namespace zelkar::dap

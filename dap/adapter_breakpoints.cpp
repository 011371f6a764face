// Breakpoints as the client sets them, each answered on its own, and what a
// condition or a log point makes of a stop.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

#include "dap/memory_reference.h"
#include "dap/request_arguments.h"
#include "debugmodel/step_rules.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::dap {

using namespace detail;

// --- Breakpoints ----------------------------------------------------------------

void Adapter::SetBreakpoints(const Json& request) {
    if (HoldWhileRunning(request, &Adapter::SetBreakpoints)) return;
    const Json& arguments = request.at("arguments");
    const std::string path = arguments.at("source").value("path", arguments.at("source").value("name", ""));
    std::vector<Wanted> wanted;
    for (const Json& asked : arguments.value("breakpoints", Json::array())) {
        Wanted w;
        // The id is taken before the entry is checked, so one that fails still has an id to be
        // answered under. Sending the same list again gives new ids.
        w.id = nextBreakpointId_++;
        const auto read = BreakpointLine(asked, linesStartAt1_, &w.problem);
        if (!read) {
            wanted.push_back(w);  // answered unverified, with why
            continue;
        }
        const unsigned line = *read;
        w.where = BaseName(path) + ":" + std::to_string(line);
        w.condition = asked.value("condition", "");
        w.logMessage = asked.value("logMessage", "");
        unsigned actual = line;
        if (const auto address = info_.AddressOfLine(BaseName(path), line, &actual)) {
            w.address = static_cast<std::uint16_t>(*address);
            w.line = actual;
        } else {
            w.problem = missingDebugInfo_.empty() ? "no code at this line" : missingDebugInfo_;
            w.line = line;
        }
        const std::string hits = asked.value("hitCondition", "");
        if (!hits.empty()) {
            const auto n = tool::ParseNumber(hits);
            // Zero is no hit count, and the upper bound keeps the cast to int32_t below from
            // overflowing. The problem set here also keeps the breakpoint off the target, even
            // where the line has an address.
            if (!n || *n == 0 || *n > 0x7FFFFFFF) {
                w.problem = "a hit count is a number of hits, such as 3";
            } else {
                w.passCount = static_cast<std::int32_t>(*n);
            }
        }
        wanted.push_back(w);
    }
    // The request replaces this path's list and leaves those of other paths alone; an empty one
    // removes the file's breakpoints.
    sourceBreakpoints_[path] = wanted;
    // The stored list is passed, not wanted: ApplyBreakpoints writes its refusals into the stored
    // entries, and the local copy would miss them.
    ApplyAndAnswer(request, sourceBreakpoints_[path]);
}

void Adapter::SetFunctionBreakpoints(const Json& request) {
    if (HoldWhileRunning(request, &Adapter::SetFunctionBreakpoints)) return;
    functionBreakpoints_.clear();
    for (const Json& asked : request.at("arguments").value("breakpoints", Json::array())) {
        Wanted w;
        w.id = nextBreakpointId_++;
        w.where = asked.at("name").get<std::string>();
        w.condition = asked.value("condition", "");
        const tool::Function* function = info_.FindFunction(w.where);
        if (function == nullptr || !function->start) {
            w.problem =
                missingDebugInfo_.empty() ? "no function \"" + w.where + "\" in the program" : missingDebugInfo_;
        } else {
            // Past the prologue, at the body's first line, as gdb does.
            tool::SessionTargetView target(*session_);
            w.address = debug::BodyStart(target, info_, *function);
        }
        functionBreakpoints_.push_back(w);
    }
    ApplyAndAnswer(request, functionBreakpoints_);
}

void Adapter::SetInstructionBreakpoints(const Json& request) {
    if (HoldWhileRunning(request, &Adapter::SetInstructionBreakpoints)) return;
    instructionBreakpoints_.clear();
    for (const Json& asked : request.at("arguments").value("breakpoints", Json::array())) {
        Wanted w;
        w.id = nextBreakpointId_++;
        w.where = asked.at("instructionReference").get<std::string>();
        const auto reference = ParseMemoryReference(w.where);
        if (!reference || !reference->IsCode()) {
            w.problem = "an instruction breakpoint takes a code address such as 0x0040";
        } else {
            w.address = CodeAddressAtOffset(reference->address, asked, &w.problem);
        }
        instructionBreakpoints_.push_back(w);
    }
    ApplyAndAnswer(request, instructionBreakpoints_);
}

void Adapter::SetExceptionBreakpoints(const Json& request) { Respond(request, {{"breakpoints", Json::array()}}); }

// Sets the session's breakpoints afresh from the three kinds of list and notes in an entry's
// problem why it could not be set. Without a session the entries stay as they are, so one whose
// address was found is still described as verified.
void Adapter::ApplyBreakpoints() {
    if (!session_) return;
    while (!session_->Breakpoints().empty()) session_->DeleteBreakpoint(session_->Breakpoints().front().number);
    unsigned onTarget = 0;
    auto apply = [&](Wanted& w) {
        if (!w.address) return;
        // A problem that begins with "the probe has" comes from the limit below and may no longer
        // hold once other breakpoints are gone, so that entry is tried again. Other problems stay
        // until the client sends the list anew. The test goes by the wording of that message: the
        // two must change together.
        if (!w.problem.empty() && w.problem.rfind("the probe has", 0) != 0) return;
        w.problem.clear();
        if (onTarget == 5) {
            w.problem = "the probe has five hardware breakpoints; this is the sixth";
            return;
        }
        std::string refused;
        if (!session_->AddBreakpoint(*w.address, w.passCount, w.where, &refused)) {
            w.problem = refused.empty() ? "the driver refused it" : refused;
            return;
        }
        ++onTarget;
    };
    // The order decides who gets a place: source breakpoints, then functions, then instructions.
    // If four source and three function breakpoints are wanted and the driver takes them, the
    // first function gets the fifth place and the other two are marked with the limit.
    for (auto& [path, list] : sourceBreakpoints_) {
        for (Wanted& w : list) apply(w);
    }
    for (Wanted& w : functionBreakpoints_) apply(w);
    for (Wanted& w : instructionBreakpoints_) apply(w);
}

void Adapter::ApplyAndAnswer(const Json& request, const std::vector<Wanted>& asked) {
    ApplyBreakpoints();
    Json answered = Json::array();
    for (const Wanted& w : asked) answered.push_back(Describe(w));
    Respond(request, {{"breakpoints", std::move(answered)}});
}

Json Adapter::Describe(const Wanted& wanted) const {
    Json described{{"id", wanted.id}, {"verified", wanted.problem.empty()}};
    if (!wanted.problem.empty()) described["message"] = wanted.problem;
    if (wanted.line != 0) described["line"] = wanted.line - (linesStartAt1_ ? 0 : 1);
    if (wanted.address) described["instructionReference"] = Hex4(*wanted.address);
    return described;
}

// Goes by address and problem alone: a conditional breakpoint or a log point at pc is listed
// whatever its condition or message says. An entry without an address equals no pc.
std::vector<int> Adapter::BreakpointIdsAt(std::uint16_t pc) const {
    std::vector<int> ids;
    auto collect = [&](const std::vector<Wanted>& list) {
        for (const Wanted& w : list) {
            if (w.address == pc && w.problem.empty()) ids.push_back(w.id);
        }
    };
    for (const auto& [path, list] : sourceBreakpoints_) collect(list);
    collect(functionBreakpoints_);
    collect(instructionBreakpoints_);
    return ids;
}

// --- Runs -------------------------------------------------------------------------

bool Adapter::StopsHere(std::uint16_t pc) {
    // The entries at pc are weighed even after one has asked for a stop, so a log point still
    // prints when another breakpoint at the same address stops. Without a matching entry the
    // answer is false.
    bool stop = false;
    auto weigh = [&](const Wanted& w) {
        if (w.address != pc || !w.problem.empty()) return;
        // A stack kept from an earlier stop would give frame 0 the wrong function and registers;
        // EvaluateIn walks it again when it needs it.
        stack_.reset();
        if (!w.logMessage.empty()) {
            // {expression} parts are evaluated; a log point never stops.
            std::string text;
            // With "i={i}!" the first pass copies "i=", evaluates "i" and moves at to 5; the
            // second finds no brace and copies "!". A brace without its closing one is printed as
            // it stands, with the rest of the message.
            for (std::size_t at = 0; at < w.logMessage.size();) {
                const std::size_t open = w.logMessage.find('{', at);
                const std::size_t close = open == std::string::npos ? open : w.logMessage.find('}', open);
                if (close == std::string::npos) {
                    text += w.logMessage.substr(at);
                    break;
                }
                text += w.logMessage.substr(at, open - at);
                const debug::Evaluation value = EvaluateIn(w.logMessage.substr(open + 1, close - open - 1), 0);
                text += value.value ? debug::FormatValue(*value.value, info_) : "<" + value.error + ">";
                at = close + 1;
            }
            // What the chip sent before it reached the log point comes first.
            PumpSerial();
            Output("console", text + "\n");
            return;
        }
        if (w.condition.empty()) {
            stop = true;
            return;
        }
        const debug::Evaluation value = EvaluateIn(w.condition, 0);
        if (!value.value) {
            Output("important", "breakpoint condition \"" + w.condition + "\": " + value.error + "\n");
            stop = true;
            return;
        }
        // The condition holds when at least one byte is not zero: the two-byte value 0x0100 does,
        // though one of its bytes is zero. The or with stop keeps what an earlier breakpoint
        // decided.
        for (std::uint8_t byte : value.value->bytes) stop = stop || byte != 0;
    };
    for (const auto& [path, list] : sourceBreakpoints_) {
        for (const Wanted& w : list) weigh(w);
    }
    for (const Wanted& w : functionBreakpoints_) weigh(w);
    for (const Wanted& w : instructionBreakpoints_) weigh(w);
    return stop;
}

}  // namespace zelkar::dap

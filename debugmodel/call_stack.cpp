#include "debugmodel/call_stack.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "debugmodel/call_site.h"
#include "debugmodel/instruction.h"
#include "debugmodel/stack_depth.h"
#include "debugmodel/stack_start.h"

namespace zelkar::debug {
namespace {

constexpr std::uint8_t kSp = 0x81;
// Without startup code to tell: no sdcc stack starts in register bank 0.
constexpr int kLowestStackStart = 0x08;

// The function's code and the two bytes after it, so that a last
// instruction longer than one byte is whole; they read as erased flash
// where they cannot be read. Empty when the code cannot be read.
std::vector<std::uint8_t> CodeOf(TargetView& target, const tool::Function& function, WalkEnd* why) {
    *why = WalkEnd::kCodeNotFollowed;
    const std::uint32_t start = *function.start, last = *function.end;
    if (last < start || last > 0xFFFF) return {};
    const std::size_t size = last - start + 1;
    std::vector<std::uint8_t> code(size + 2, 0xFF);
    if (!target.Read(tool::Space::Code, start, code.data(), size)) {
        *why = WalkEnd::kReadFailed;
        return {};
    }
    const std::size_t after = std::min<std::size_t>(2, 0xFFFF - last);
    if (after > 0 && !target.Read(tool::Space::Code, last + 1, code.data() + size, after)) {
        std::fill(code.begin() + std::ptrdiff_t(size), code.end(), 0xFF);
    }
    return code;
}

using Pushed = std::optional<std::vector<PushedByte>>;

// The bytes the function has pushed at pc, or why they are not known.
Pushed PushedBy(TargetView& target, const tool::Function& function, std::uint16_t pc, WalkEnd* why) {
    const std::vector<std::uint8_t> code = CodeOf(target, function, why);
    if (code.empty()) return std::nullopt;
    return PushedBytesAt(code, std::uint16_t(*function.start), std::uint16_t(*function.end), pc);
}

// Where code of a .map symbol may have been entered by a call: its start,
// the routines inside it that calls in its code or the next symbol's go to
// (the library's static functions have no symbols of their own and come
// before the functions of their module that call them) and the addresses
// after its returns and long jumps.
std::vector<std::uint16_t> LibraryEntries(TargetView& target, const tool::DebugInfo& info,
                                          const tool::Function& function, const std::vector<std::uint8_t>& code,
                                          std::uint16_t pc) {
    const std::uint16_t start = std::uint16_t(*function.start), last = std::uint16_t(*function.end);
    std::vector<std::uint16_t> entries{start};
    const auto scan = [&](const std::vector<std::uint8_t>& bytes, std::uint32_t from, std::uint32_t to) {
        for (std::size_t offset = 0; offset + from <= to && offset < bytes.size();) {
            const Instruction in = Decode(std::span(bytes).subspan(offset), std::uint16_t(from + offset));
            if (in.IsCall() && in.Target() > start && in.Target() <= last) entries.push_back(in.Target());
            offset += in.length;
        }
    };
    // A routine called only through a pointer starts after the return or
    // the jump that ends the code before it; after a jump, an address other
    // jumps go to is a label inside a routine.
    std::vector<std::uint16_t> afterJumps, jumpedTo;
    for (std::size_t offset = 0; offset + start <= last && offset < code.size();) {
        const Instruction in = Decode(std::span(code).subspan(offset), std::uint16_t(start + offset));
        offset += in.length;
        if (in.IsJump() || in.IsBranch()) jumpedTo.push_back(in.Target());
        if (in.Next() > last) continue;
        if (in.IsReturn()) entries.push_back(in.Next());
        if (in.op == 0x02) afterJumps.push_back(in.Next());  // LJMP
    }
    std::sort(jumpedTo.begin(), jumpedTo.end());
    for (const std::uint16_t after : afterJumps) {
        if (!std::binary_search(jumpedTo.begin(), jumpedTo.end(), after)) entries.push_back(after);
    }
    scan(code, start, last);
    if (const tool::Function* next = last < 0xFFFF ? info.LibraryFunctionAt(last + 1u) : nullptr) {
        WalkEnd ignored = WalkEnd::kMain;
        const std::vector<std::uint8_t> more = CodeOf(target, *next, &ignored);
        if (!more.empty()) scan(more, *next->start, *next->end);
    }
    // The symbol's start first; then the nearest at or below pc, then those
    // above it (a routine that ends in a jump to the one holding pc).
    std::sort(entries.begin(), entries.end(), [pc, start](std::uint16_t a, std::uint16_t b) {
        if ((a == start) != (b == start)) return a == start;
        if ((a <= pc) != (b <= pc)) return a <= pc;
        return a <= pc ? a > b : a < b;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

// A frame in library code: the bytes pushed at pc counted from the entry
// whose return address follows a call to it (*entered set to it), else
// from the symbol's start; nullopt with why when neither is known.
Pushed PushedByLibrary(TargetView& target, const tool::DebugInfo& info, const tool::Function& function,
                       std::uint16_t pc, int sp, int stackStart, std::optional<std::uint16_t>* entered, WalkEnd* why) {
    entered->reset();
    const std::vector<std::uint8_t> code = CodeOf(target, function, why);
    if (code.empty()) return std::nullopt;
    const std::uint16_t start = std::uint16_t(*function.start), last = std::uint16_t(*function.end);
    Pushed fromStart;
    for (const std::uint16_t entry : LibraryEntries(target, info, function, code, pc)) {
        Pushed pushed = PushedBytesAt(code, start, last, pc, entry);
        if (!pushed) continue;
        if (entry == start) fromStart = pushed;
        const int entrySp = sp - int(pushed->size());
        if (entrySp - 1 < stackStart) continue;
        std::array<std::uint8_t, 2> returnAddress{};
        if (!target.Read(tool::Space::Idata, std::uint32_t(entrySp - 1), returnAddress.data(), 2)) continue;
        if (FollowsCallInto(target, std::uint16_t(returnAddress[0] | returnAddress[1] << 8), entry)) {
            *entered = entry;
            return pushed;
        }
    }
    // Entered otherwise (the startup code by a jump): as the symbol's start has it.
    return fromStart;
}

// What a frame pushed and where: its first byte lies at IDATA `first`.
struct FramePushes {
    std::vector<PushedByte> bytes;
    int first = 0;
};

std::optional<std::uint8_t> CopyIn(const FramePushes& pushes, std::uint8_t from, bool prologue) {
    std::optional<std::uint8_t> copy;
    for (std::size_t i = 0; i < pushes.bytes.size(); ++i) {
        const PushedByte& byte = pushes.bytes[i];
        const int at = pushes.first + int(i);
        if (byte.from == from && byte.prologue == prologue && at >= 0 && at <= 0xFF) {
            copy = std::uint8_t(at);
            if (prologue) break;  // the first saved is the one from before
        }
    }
    return copy;
}

// Where each outer frame's R0-R7 are: pushed by the frame itself before
// its call (sdcc saves live registers in the caller), else by the frame
// inside it on entry (an interrupt handler's prologue), else in place
// where no frame inside uses the frame's register bank.
void FindRegisters(CallStack& stack, const std::vector<FramePushes>& pushes) {
    for (std::size_t k = 1; k < stack.frames.size() && k < pushes.size(); ++k) {
        StackFrame& frame = stack.frames[k];
        if (!frame.function) continue;
        const unsigned bank = frame.function->registerBank & 3;
        bool bankUsedInside = false;
        for (std::size_t j = 0; j < k; ++j) {
            const tool::Function* inner = stack.frames[j].function;
            bankUsedInside = bankUsedInside || !inner || (inner->registerBank & 3) == bank;
        }
        for (unsigned n = 0; n < 8; ++n) {
            const std::uint8_t address = std::uint8_t(bank * 8 + n);
            std::optional<std::uint8_t> copy = CopyIn(pushes[k], address, false);
            if (!copy) copy = CopyIn(pushes[k - 1], address, true);
            if (!copy && !bankUsedInside) copy = address;
            frame.registers[n] = copy;
        }
    }
}

CallStack Walk(TargetView& target, const tool::DebugInfo& info, std::vector<FramePushes>& pushes);

}  // namespace

CallStack WalkCallStack(TargetView& target, const tool::DebugInfo& info) {
    std::vector<FramePushes> pushes;
    CallStack stack = Walk(target, info, pushes);
    FindRegisters(stack, pushes);
    return stack;
}

namespace {

CallStack Walk(TargetView& target, const tool::DebugInfo& info, std::vector<FramePushes>& pushes) {
    CallStack stack;
    const auto finish = [&](const StackFrame& frame, WalkEnd end) {
        stack.frames.push_back(frame);
        stack.end = end;
        return stack;
    };
    StackFrame frame;
    frame.pc = target.Pc();
    std::uint8_t spByte = 0;
    if (!target.Read(tool::Space::Sfr, kSp, &spByte, 1)) {
        frame.function = info.FunctionAt(frame.pc);
        frame.line = info.LineAt(frame.pc);
        frame.interrupt = frame.function && frame.function->interrupt;
        return finish(frame, WalkEnd::kReadFailed);
    }
    const int stackStart = StackStart(target).value_or(kLowestStackStart);
    const tool::Function* main = info.FindFunction("main");
    int sp = spByte;
    bool calling = false;  // this frame made the call the frame inside it runs in
    // Every frame takes at least its return address off the stack and the
    // stack's start is the floor: the walk ends after at most 128 frames.
    for (;;) {
        // A frame that called is in the function and line of its call: the
        // return address may already be past a call that ends the function.
        const std::uint32_t at = calling ? std::uint32_t(frame.pc) - 1 : frame.pc;
        frame.function = info.FunctionAt(at);
        frame.line = info.LineAt(at);
        if (!frame.function) {
            frame.function = info.LibraryFunctionAt(at);
            frame.library = frame.function != nullptr;
        }
        if (!frame.function) return finish(frame, WalkEnd::kUnknownCode);
        frame.interrupt = frame.function->interrupt;
        WalkEnd why = WalkEnd::kMain;
        std::optional<std::uint16_t> entered =
            frame.function->start ? std::optional<std::uint16_t>(std::uint16_t(*frame.function->start)) : std::nullopt;
        const Pushed pushed =
            frame.library ? PushedByLibrary(target, info, *frame.function, frame.pc, sp, stackStart, &entered, &why)
                          : PushedBy(target, *frame.function, frame.pc, &why);
        const bool called = entered.has_value();
        if (frame.library && entered) frame.entry = *entered;
        if (!pushed) return finish(frame, why);
        const int entrySp = sp - int(pushed->size());  // where the return address's high byte lies
        pushes.push_back(FramePushes{*pushed, entrySp + 1});
        if (!called) {
            if (entrySp - 1 < stackStart) return finish(frame, WalkEnd::kStackExhausted);
            frame.base = std::uint8_t(entrySp - 1);
            return finish(frame, WalkEnd::kNotACall);
        }
        if (frame.function == main) {
            if (entrySp >= -1 && entrySp < 0xFF) frame.base = std::uint8_t(entrySp + 1);
            return finish(frame, WalkEnd::kMain);
        }
        if (entrySp - 1 < stackStart) return finish(frame, WalkEnd::kStackExhausted);
        frame.base = std::uint8_t(entrySp - 1);
        std::array<std::uint8_t, 2> returnAddress{};
        if (!target.Read(tool::Space::Idata, *frame.base, returnAddress.data(), returnAddress.size())) {
            return finish(frame, WalkEnd::kReadFailed);
        }
        stack.frames.push_back(frame);
        const std::uint16_t start = std::uint16_t(*frame.function->start);
        const std::uint16_t resume = std::uint16_t(returnAddress[0] | returnAddress[1] << 8);
        // An interrupt can come before any instruction; library code was
        // checked with its entry above.
        if (!frame.interrupt && !frame.library && !FollowsCallInto(target, resume, start)) {
            stack.end = WalkEnd::kNotACall;
            return stack;
        }
        calling = !frame.interrupt;
        sp = entrySp - 2;
        frame = StackFrame{};
        frame.pc = resume;
    }
}

}  // namespace

std::string FrameName(const StackFrame& frame) {
    if (!frame.function) return {};
    if (!frame.library || !frame.function->start || frame.entry <= *frame.function->start) {
        return frame.function->name;
    }
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%X", unsigned(frame.entry - *frame.function->start));
    return frame.function->name + offset;
}

const char* WalkEndText(WalkEnd end) {
    switch (end) {
        case WalkEnd::kMain: return "";
        case WalkEnd::kUnknownCode: return "no function with debug information here";
        case WalkEnd::kCodeNotFollowed: return "cannot tell what this function has on the stack here";
        case WalkEnd::kNotACall: return "the return address does not follow a call into this function";
        case WalkEnd::kStackExhausted: return "the return address would lie below the stack";
        case WalkEnd::kReadFailed: return "the target's memory could not be read";
    }
    return "";
}

}  // namespace zelkar::debug

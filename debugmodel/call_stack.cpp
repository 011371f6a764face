#include "debugmodel/call_stack.h"

#include <algorithm>
#include <array>

#include "debugmodel/call_site.h"
#include "debugmodel/stack_depth.h"
#include "debugmodel/stack_start.h"

namespace zelkar::debug {
namespace {

constexpr std::uint8_t kSp = 0x81;
// Without startup code to tell: no sdcc stack starts in register bank 0.
constexpr int kLowestStackStart = 0x08;

// The bytes the function has pushed at pc, or why they are not known.
std::optional<unsigned> PushedBy(TargetView& target, const tool::Function& function, std::uint16_t pc, WalkEnd* why) {
    *why = WalkEnd::kCodeNotFollowed;
    const std::uint32_t start = *function.start, last = *function.end;
    if (last < start || last > 0xFFFF) return std::nullopt;
    const std::size_t size = last - start + 1;
    // Two bytes more so that a last instruction longer than one byte is
    // whole; they read as erased flash where they cannot be read.
    std::vector<std::uint8_t> code(size + 2, 0xFF);
    if (!target.Read(tool::Space::Code, start, code.data(), size)) {
        *why = WalkEnd::kReadFailed;
        return std::nullopt;
    }
    const std::size_t after = std::min<std::size_t>(2, 0xFFFF - last);
    if (after > 0 && !target.Read(tool::Space::Code, last + 1, code.data() + size, after)) {
        std::fill(code.begin() + std::ptrdiff_t(size), code.end(), 0xFF);
    }
    return PushedAt(code, std::uint16_t(start), std::uint16_t(last), pc);
}

}  // namespace

CallStack WalkCallStack(TargetView& target, const tool::DebugInfo& info) {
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
        if (!frame.function) return finish(frame, WalkEnd::kUnknownCode);
        frame.interrupt = frame.function->interrupt;
        WalkEnd why = WalkEnd::kMain;
        const std::optional<unsigned> pushed = PushedBy(target, *frame.function, frame.pc, &why);
        if (!pushed) return finish(frame, why);
        const int entrySp = sp - int(*pushed);  // where the return address's high byte lies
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
        // An interrupt can come before any instruction.
        if (!frame.interrupt && !FollowsCallInto(target, resume, start)) {
            stack.end = WalkEnd::kNotACall;
            return stack;
        }
        calling = !frame.interrupt;
        sp = entrySp - 2;
        frame = StackFrame{};
        frame.pc = resume;
    }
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

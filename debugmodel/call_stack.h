// The call stack of a stopped 8051 running an sdcc program, innermost
// frame first, for the command line (bt, frame, up, down, finish) and the
// debug adapter (stackTrace).
//
// From SP and the PC: the current function's code is followed from its
// start to the PC to count what it pushed (debugmodel/stack_depth.h), which
// gives where its return address lies (8051 calls push it low byte first,
// SP grows upward). The return address must follow an LCALL/ACALL into the
// function (debugmodel/call_site.h); an interrupt handler's may be any
// instruction. The caller is then walked the same way with the return
// address as its PC, up to main. Code without line records (sdcc's library)
// is walked the same way, its functions named by the .map's symbols; one
// entered by a call to a routine of its own inside a symbol (a static
// function of the library) is followed from that routine's start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debugmodel/target_view.h"
#include "debuginfo/debug_info.h"

namespace zelkar::debug {

struct StackFrame {
    // Null in code without symbols. In code the .cdb has no function for
    // (sdcc's library) the .map's symbol that holds the frame's code.
    const tool::Function* function = nullptr;
    bool library = false;  // function is such a .map symbol: no lines, no locals
    // For library code: where the frame's code was entered, the symbol's
    // start or a routine inside it (FrameName says "printf+0x2D").
    std::uint16_t entry = 0;
    // Innermost frame: the stop's PC. Outer frames: where the frame goes on,
    // the return address (after the call, or the instruction an interrupt
    // came before).
    std::uint16_t pc = 0;
    // The C line: for the innermost frame and a frame an interrupt came
    // into, the one at pc; for a frame that made a call, the call's line
    // (at pc - 1). Null without line records there.
    const tool::SourceLine* line = nullptr;
    // The function is an interrupt handler: the frame was entered by the
    // hardware, and the next frame out was interrupted rather than calling.
    bool interrupt = false;
    // The frame's lowest stack byte: its return address's low byte; for main
    // the first byte above where SP stood when it began. Everything the frame
    // pushed lies above it, its caller's frame below; the frame has returned
    // once SP falls below it (so `finish` runs until SP < base). Absent when
    // what the frame pushed is not known (see CallStack::end).
    std::optional<std::uint8_t> base;
    // Outer frames: the IDATA address holding each of R0-R7 of the frame's
    // register bank as the frame left them: a copy a push saved (the frame
    // itself around its call, an interrupt handler's or a callee's
    // prologue), or the register itself where no frame inside uses that
    // bank; nullopt where nothing kept the frame's value.
    std::array<std::optional<std::uint8_t>, 8> registers{};
};

// The frame's function as the user sees it: its name, for library code
// entered inside a symbol the symbol's name and the offset of the entry;
// "" in code without symbols.
std::string FrameName(const StackFrame& frame);

// Why the list of frames ends.
enum class WalkEnd {
    kMain,             // at main: the walk is complete
    kUnknownCode,      // the last frame's PC is in no function with symbols
    kCodeNotFollowed,  // the last function's code from its start could not be followed to the PC
    kNotACall,         // the last frame's return address does not follow a call into it
    kStackExhausted,   // the last frame's return address would lie below the stack's start
    kReadFailed,       // target memory could not be read
};

struct CallStack {
    std::vector<StackFrame> frames;  // innermost first; never empty
    WalkEnd end = WalkEnd::kMain;
};

// Walks the stack of the stopped target. The stack's start is taken from
// the program's startup code (MOV SP,#n on the way from the reset vector),
// else 0x08, above register bank 0. Reads code, idata and SP; never more
// frames than the stack can hold.
CallStack WalkCallStack(TargetView& target, const tool::DebugInfo& info);

// Why the walk ended, for the user: "" for kMain, else e.g. "the return
// address does not follow a call into this function".
const char* WalkEndText(WalkEnd end);

}  // namespace zelkar::debug

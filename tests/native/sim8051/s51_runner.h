// Drives s51 (sdcc's ucsim) as a black-box reference: a command file in,
// its echoed output split per command, and parsers for the parts we use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::sim8051::testing {

// Output of one command (lines after its echo, before the next command).
struct CommandOutput {
    std::string command;
    std::vector<std::string> lines;
};

// Runs `s51 -b -t 8052 <options> -C <file>` with `commands` (a trailing
// "kill" is added) and standard input from /dev/null. Drops "Host usage:"
// lines. Returns one entry per command, in order; fails the current test
// and returns empty when s51 cannot be run or its output does not line up.
// `options` are extra command-line options, e.g. "-Sout=file" for the
// bytes the program sends on its serial port.
std::vector<CommandOutput> RunS51(const std::vector<std::string>& commands, const std::string& options = "");

// State printed after each "step": PC of the next instruction, ticks of the
// executed one, and the register block with the bytes it points at.
struct S51Registers {
    uint16_t pc = 0;
    uint32_t ticks = 0;
    uint8_t r[8] = {};
    uint8_t atR0 = 0;  // internal RAM at R0, R1
    uint8_t atR1 = 0;
    uint8_t acc = 0;
    uint8_t b = 0;
    uint8_t psw = 0;
    uint8_t sp = 0;
    uint8_t stack[8] = {};  // internal RAM at SP, SP-1, ...
    uint16_t dptr = 0;
    uint8_t atDptr = 0;  // XDATA at DPTR
};
std::optional<S51Registers> ParseStep(const CommandOutput& out);

// PCs of a "history list N", oldest first, with "(N times)" repeats
// expanded.
std::vector<uint16_t> ParseHistory(const CommandOutput& out);

// Bytes of a "dump /h <mem> first last 16" (first/last+1 multiples of 16).
std::optional<std::vector<uint8_t>> ParseDump(const CommandOutput& out, uint32_t first, uint32_t count);

}  // namespace zelkar::sim8051::testing

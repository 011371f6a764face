// Comparing our core's state with what s51 printed for the same point.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "s51_runner.h"
#include "sim8051/core8051.h"

namespace zelkar::sim8051::testing {

// s51 leaves PSW.P as written by a direct PSW write until ACC next changes;
// on the chip (and in our core) P always follows ACC. Where s51's P
// disagrees with its own ACC, P is left out of the comparison.
uint8_t PswCompareMask(uint8_t s51Psw, uint8_t s51Acc);

// Our core's state in the shape s51 prints it, after an instruction of
// `cycles` machine cycles.
S51Registers Capture(const Core8051& core, uint32_t cycles);

// Empty when equal; otherwise a list of the differences. `iramCareMask`
// (256 bytes, or empty for all bits) masks the stack bytes by address.
std::string DiffRegisters(const S51Registers& ours, const S51Registers& s51,
                          std::span<const uint8_t> iramCareMask = {});

// Empty when equal; otherwise the first few differing addresses.
std::string DiffBytes(const char* space, uint32_t base, std::span<const uint8_t> ours, std::span<const uint8_t> theirs,
                      std::span<const uint8_t> careMask = {});

// The built .ihx of a program in programs/.
std::string ProgramPath(const std::string& name);
// A new core with the HEX file loaded (a failed load fails the test).
std::unique_ptr<Core8051> LoadedCore(const std::string& path);
// Every program ends in "while (1);", an SJMP to itself.
bool AtEndLoop(const Core8051& core);

// "0x1234: MOV A,#12H" for the instruction at `pc` in the core's code.
std::string DescribeInstruction(const Core8051& core, uint16_t pc);

}  // namespace zelkar::sim8051::testing

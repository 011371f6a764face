// sdcc-compiled programs run in s51 and in our core from the same zeroed
// memories. Compared: the PC of every instruction (s51's history), the
// registers and elapsed ticks after every chunk of `registersEvery`
// instructions, then internal RAM, SFRs and XDATA at the end.
// s51 writes its output a few bytes per system call, so the register
// dumps dominate the run time; chunks keep the suite at a few seconds.
// flag_tables runs 140,000 instructions that log their results to XDATA,
// so it is checked in large chunks without the PC history.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core_compare.h"
#include "s51_runner.h"
#include "sim8051/core8051.h"

namespace zelkar::sim8051::testing {
namespace {

constexpr uint64_t kMaxInstructions = 500000;

struct Program {
    const char* name;
    unsigned registersEvery;
    bool tracePcs = true;
    // Dumping all 64 KB from s51 would cost more than the rest of the run:
    // s51's dump stops here and our core must have left the rest zero.
    uint32_t xdataCompared = 0x1000;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// Instructions until the end loop, plus one pass through it.
uint64_t InstructionsToEnd(const std::string& path) {
    auto core = LoadedCore(path);
    for (uint64_t n = 0; n < kMaxInstructions; ++n) {
        if (AtEndLoop(*core)) return n + 1;
        core->Step();
    }
    return 0;
}

class ProgramTrace : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramTrace, MatchesS51) {
    const Program program = GetParam();
    const std::string path = ProgramPath(program.name);
    const uint64_t total = InstructionsToEnd(path);
    ASSERT_GT(total, 0u) << program.name << " did not reach its end loop in " << kMaxInstructions << " instructions";

    std::vector<std::string> commands = {"load \"" + path + "\"", "fill iram_chip 0 0xff 0", "fill xram 0 0xffff 0",
                                         "dump /h sfr 0x80 0xff 16"};
    const size_t firstChunk = commands.size();
    std::vector<uint64_t> chunks;
    for (uint64_t done = 0; done < total; done += chunks.back()) {
        chunks.push_back(std::min<uint64_t>(program.registersEvery, total - done));
        commands.push_back("step " + std::to_string(chunks.back()));
    }
    commands.push_back(program.tracePcs ? "history list " + std::to_string(total) : "expr /x PC");
    commands.push_back("dump /h iram 0 0xff 16");
    commands.push_back("dump /h sfr 0x80 0xff 16");
    commands.push_back("dump /h xram 0 " + std::to_string(program.xdataCompared - 1) + " 16");
    const std::vector<CommandOutput> out = RunS51(commands);
    ASSERT_EQ(out.size(), commands.size());
    const size_t tail = firstChunk + chunks.size();

    auto core = LoadedCore(path);
    // Our SFRs after reset must be what s51 shows after load.
    const auto resetSfr = ParseDump(out[3], 0x80, 0x80);
    ASSERT_TRUE(resetSfr);
    EXPECT_EQ(DiffBytes("sfr", 0x80, core->Sfr(), *resetSfr), "");

    const std::vector<uint16_t> s51Pcs = program.tracePcs ? ParseHistory(out[tail]) : std::vector<uint16_t>();
    ASSERT_EQ(s51Pcs.size(), program.tracePcs ? total : 0) << "s51's history does not cover the run";
    uint64_t index = 0;
    for (size_t c = 0; c < chunks.size(); ++c) {
        uint32_t cycles = 0;
        std::string executed;
        for (uint64_t k = 0; k < chunks[c]; ++k, ++index) {
            const uint16_t pc = core->Pc();
            if (program.tracePcs) {
                executed += "\n  " + DescribeInstruction(*core, pc);
                ASSERT_EQ(pc, s51Pcs[index]) << "PC of instruction " << index << ", after:" << executed;
            }
            // Division by zero is undefined on the chip: nothing after it is compared.
            ASSERT_FALSE(core->ReadCode(pc) == 0x84 && core->B() == 0)
                << "DIV AB by zero at " << DescribeInstruction(*core, pc);
            cycles += core->Step();
        }
        const auto s51 = ParseStep(out[firstChunk + c]);
        ASSERT_TRUE(s51) << "cannot read s51's output for command " << commands[firstChunk + c];
        ASSERT_EQ(DiffRegisters(Capture(*core, cycles), *s51), "")
            << "after instruction " << index - 1 << " of:" << executed;
    }
    EXPECT_TRUE(AtEndLoop(*core));

    const auto iram = ParseDump(out[tail + 1], 0, 0x100);
    const auto sfrs = ParseDump(out[tail + 2], 0x80, 0x80);
    const uint32_t xdataCompared = program.xdataCompared;
    const auto xram = ParseDump(out[tail + 3], 0, xdataCompared);
    ASSERT_TRUE(iram && sfrs && xram);
    EXPECT_EQ(DiffBytes("iram", 0, core->Iram(), *iram), "");
    std::vector<uint8_t> sfrMask(0x80, 0xFF);
    sfrMask[0xD0 - 0x80] = PswCompareMask((*sfrs)[0xD0 - 0x80], (*sfrs)[0xE0 - 0x80]);
    EXPECT_EQ(DiffBytes("sfr", 0x80, core->Sfr(), *sfrs, sfrMask), "");
    EXPECT_EQ(DiffBytes("xram", 0, core->Xdata().first(xdataCompared), *xram), "");
    const std::vector<uint8_t> zeros(Core8051::kXdataSize - xdataCompared, 0);
    EXPECT_EQ(DiffBytes("xram", xdataCompared, core->Xdata().subspan(xdataCompared), zeros), "");
}

// The assembly-heavy program is checked after every instruction.
INSTANTIATE_TEST_SUITE_P(Sdcc, ProgramTrace,
                         ::testing::Values(Program{"xdata_loop", 4}, Program{"idata_array", 4},
                                           Program{"register_bank", 2}, Program{"bcd_muldiv", 4}, Program{"crc16", 4},
                                           Program{"rare_opcodes", 1}, Program{"flag_tables", 8192, false, 0x7800}),
                         [](const ::testing::TestParamInfo<Program>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zelkar::sim8051::testing

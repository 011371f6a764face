// sdcc-built programs that use timers, interrupts and the serial port, run
// in s51 and in our core from the same zeroed memories. Compared: the PC of
// every instruction (s51's history, which lists the handlers' instructions
// but not the jumps to the vectors), the registers and elapsed ticks after
// every chunk, internal RAM, SFRs and XDATA at the end, and the bytes sent
// on the serial port (s51 writes them to the file named by -Sout).
//
// The core runs with s51's timing (SetS51Timing). s51's "step N" does not count an instruction after which
// an interrupt was entered, so a chunk here is N instructions not followed
// by an entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core_compare.h"
#include "s51_runner.h"
#include "sim8051/core8051.h"

namespace zelkar::sim8051::testing {
namespace {

constexpr uint64_t kMaxInstructions = 400000;

struct Program {
    const char* name;
    unsigned registersEvery;
    const char* serialOutput = "";  // what the program must send
    bool nests = false;             // a high-priority handler interrupts a low one
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

std::unique_ptr<Core8051> S51LikeCore(const std::string& path) {
    auto core = LoadedCore(path);
    core->SetS51Timing(true);
    return core;
}

// Our run to the end loop (plus one pass through it): whether an interrupt
// was entered after each instruction, and whether both levels were ever
// active at once.
std::vector<bool> EntriesAlongTheRun(const std::string& path, bool* nested) {
    auto core = S51LikeCore(path);
    std::vector<bool> entered;
    *nested = false;
    for (uint64_t n = 0; n < kMaxInstructions; ++n) {
        const bool last = AtEndLoop(*core) && core->InterruptLevelsActive() == 0;
        const uint64_t before = core->InterruptCount();
        core->Step();
        entered.push_back(core->InterruptCount() != before);
        *nested = *nested || core->InterruptLevelsActive() == 3;
        if (last) return entered;
    }
    return {};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PeripheralTrace : public ::testing::TestWithParam<Program> {};

TEST_P(PeripheralTrace, MatchesS51) {
    const Program program = GetParam();
    const std::string path = ProgramPath(program.name);
    bool nested = false;
    const std::vector<bool> entered = EntriesAlongTheRun(path, &nested);
    ASSERT_FALSE(entered.empty()) << program.name << " did not reach its end loop in " << kMaxInstructions
                                  << " instructions";
    EXPECT_EQ(nested, program.nests);
    const uint64_t total = entered.size();

    // Chunks in our instructions, and the count s51's "step" needs for each.
    std::vector<uint64_t> chunkSizes;
    std::vector<uint64_t> chunkSteps;
    for (uint64_t i = 0, size = 0, counted = 0; i < total; ++i) {
        ++size;
        if (!entered[i]) ++counted;
        if (counted == program.registersEvery || i + 1 == total) {
            chunkSizes.push_back(size);
            chunkSteps.push_back(counted);
            size = counted = 0;
        }
    }

    char serialPath[] = "/tmp/zelkar_s51_serial_XXXXXX";
    const int fd = mkstemp(serialPath);
    ASSERT_GE(fd, 0);
    close(fd);
    // s51 keeps the last 10,000 or so PCs: the history is listed in
    // batches of whole chunks.
    constexpr uint64_t kHistoryBatch = 6000;
    std::vector<std::string> commands = {"load \"" + path + "\"", "fill iram_chip 0 0xff 0", "fill xram 0 0xffff 0",
                                         "dump /h sfr 0x80 0xff 16"};
    std::vector<size_t> stepAt;
    std::vector<size_t> historyAt;
    std::vector<uint64_t> historySize;
    for (size_t c = 0, inBatch = 0; c < chunkSizes.size(); ++c) {
        stepAt.push_back(commands.size());
        commands.push_back("step " + std::to_string(chunkSteps[c]));
        inBatch += chunkSizes[c];
        const bool last = c + 1 == chunkSizes.size();
        if (last || inBatch + chunkSizes[c + 1] > kHistoryBatch) {
            historyAt.push_back(commands.size());
            historySize.push_back(inBatch);
            commands.push_back("history list " + std::to_string(inBatch));
            inBatch = 0;
        }
    }
    const size_t tail = commands.size();
    commands.push_back("dump /h iram 0 0xff 16");
    commands.push_back("dump /h sfr 0x80 0xff 16");
    commands.push_back("dump /h xram 0 0xfff 16");
    const std::vector<CommandOutput> out = RunS51(commands, std::string("-Sout=") + serialPath);
    const std::string s51Serial = ReadFile(serialPath);
    std::remove(serialPath);
    ASSERT_EQ(out.size(), commands.size());

    auto core = S51LikeCore(path);
    const auto resetSfr = ParseDump(out[3], 0x80, 0x80);
    ASSERT_TRUE(resetSfr);
    EXPECT_EQ(DiffBytes("sfr", 0x80, core->Sfr(), *resetSfr), "");

    std::vector<uint16_t> s51Pcs;
    for (size_t b = 0; b < historyAt.size(); ++b) {
        const std::vector<uint16_t> batch = ParseHistory(out[historyAt[b]]);
        // The oldest line's "(N times)" counts repeats from before the batch.
        const size_t extra = batch.size() > historySize[b] ? batch.size() - historySize[b] : 0;
        s51Pcs.insert(s51Pcs.end(), batch.begin() + ptrdiff_t(extra), batch.end());
    }
    ASSERT_EQ(s51Pcs.size(), total) << "s51's history does not cover the run";
    // s51 leaves PSW.P stale after POP PSW (see PswCompareMask), so a PSW
    // pushed later may carry a P that disagrees with ACC: the stack bytes
    // where PUSH PSW stored leave P out of the comparison.
    std::vector<uint8_t> iramMask(Core8051::kIramSize, 0xFF);
    uint64_t index = 0;
    for (size_t c = 0; c < chunkSizes.size(); ++c) {
        uint32_t cycles = 0;
        std::string executed;
        for (uint64_t k = 0; k < chunkSizes[c]; ++k, ++index) {
            const uint16_t pc = core->Pc();
            executed += "\n  " + DescribeInstruction(*core, pc);
            ASSERT_EQ(pc, s51Pcs[index]) << "PC of instruction " << index << ", after:" << executed;
            const bool pushPsw = core->ReadCode(pc) == 0xC0 && core->ReadCode(uint16_t(pc + 1)) == 0xD0;
            cycles += core->Step();
            if (pushPsw) iramMask[core->Sp()] = 0xFE;
        }
        const auto s51 = ParseStep(out[stepAt[c]]);
        ASSERT_TRUE(s51) << "cannot read s51's output for command " << commands[stepAt[c]];
        ASSERT_EQ(DiffRegisters(Capture(*core, cycles), *s51, iramMask), "")
            << "after instruction " << index - 1 << " of:" << executed;
    }
    EXPECT_TRUE(AtEndLoop(*core));

    const auto iram = ParseDump(out[tail], 0, 0x100);
    const auto sfrs = ParseDump(out[tail + 1], 0x80, 0x80);
    const auto xram = ParseDump(out[tail + 2], 0, 0x1000);
    ASSERT_TRUE(iram && sfrs && xram);
    EXPECT_EQ(DiffBytes("iram", 0, core->Iram(), *iram, iramMask), "");
    std::vector<uint8_t> sfrMask(0x80, 0xFF);
    sfrMask[0xD0 - 0x80] = PswCompareMask((*sfrs)[0xD0 - 0x80], (*sfrs)[0xE0 - 0x80]);
    EXPECT_EQ(DiffBytes("sfr", 0x80, core->Sfr(), *sfrs, sfrMask), "");
    EXPECT_EQ(DiffBytes("xram", 0, core->Xdata().first(0x1000), *xram), "");

    const std::string ours = core->TakeSerialOutput();
    EXPECT_EQ(ours, s51Serial);
    EXPECT_EQ(ours, program.serialOutput);
}

INSTANTIATE_TEST_SUITE_P(Sdcc, PeripheralTrace,
                         ::testing::Values(Program{"timer0_interrupt", 4}, Program{"nested_interrupts", 4, "", true},
                                           Program{"timer2_reload", 4}, Program{"timer_modes", 4},
                                           Program{"external_interrupts", 2},
                                           Program{"serial_printf", 64, "Zelkar 1234 beef 8051\n"}),
                         [](const ::testing::TestParamInfo<Program>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zelkar::sim8051::testing

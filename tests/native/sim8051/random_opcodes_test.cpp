// Every opcode, single-stepped in s51 and in our core from the same random
// state: random registers and operands, instructions placed at random
// addresses with extra weight on 2 KB page ends and the top of code space.
// Registers are compared after each step, memories after each round.
//
// Direct and bit operands avoid the peripheral SFRs (timers, serial port,
// interrupt control, PCON, P3's alternate functions): s51 simulates those
// peripherals and our core, by design, does not. DPH and P2 are kept to a
// few pages so that the XDATA that MOVX can touch is cheap to dump, and SP
// stays below 0xF0: s51 stops with "Stack overflow" (no register dump) when
// a push wraps SP past 0xFF, where our core wraps to 0x00 as the chip does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core_compare.h"
#include "s51_runner.h"
#include "sim8051/core8051.h"
#include "sim8051/opcode_table.h"

namespace zelkar::sim8051::testing {
namespace {

constexpr uint8_t kPages[] = {0x00, 0x01, 0x7F, 0xFF};
constexpr uint8_t kSafeSfrs[] = {0x80, 0x81, 0x82, 0x83, 0x90, 0xA0, 0xD0, 0xE0, 0xF0};
constexpr uint8_t kSafeBitBytes[] = {0x80, 0x90, 0xA0, 0xD0, 0xE0, 0xF0};

std::string Hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

class RandomState {
public:
    explicit RandomState(uint32_t seed) : rng_(seed) {}

    uint8_t Byte() { return uint8_t(rng_()); }
    // Half the time a value at a carry, half-carry, sign or BCD edge.
    uint8_t Value() {
        static constexpr uint8_t kEdges[] = {0x00, 0x01, 0x09, 0x0F, 0x10, 0x7F, 0x80, 0x81, 0x99, 0x9A, 0xF0, 0xFF};
        return (rng_() % 2 != 0) ? Pick(kEdges) : Byte();
    }
    template <size_t N>
    uint8_t Pick(const uint8_t (&from)[N]) {
        return from[rng_() % N];
    }
    uint8_t Direct() { return (rng_() % 4 != 0) ? uint8_t(rng_() % 0x80) : Pick(kSafeSfrs); }
    uint8_t Bit() { return (rng_() % 2 != 0) ? uint8_t(rng_() % 0x80) : uint8_t(Pick(kSafeBitBytes) | (rng_() % 8)); }
    uint16_t Address() {
        switch (rng_() % 8) {
            case 0:  // the last bytes of a 2 KB page
            case 1: return uint16_t((rng_() % 32) * 0x800 + 0x7FD + rng_() % 3);
            case 2:  // wrapping at the top of code space
                return uint16_t(0xFFFD + rng_() % 3);
            default: return uint16_t(rng_());
        }
    }

    // Operand bytes after the opcode, by what the table says they are.
    std::array<uint8_t, 2> Operands(uint8_t op) {
        std::array<uint8_t, 2> bytes = {Value(), Value()};
        std::string_view text = kOpcodes[op].text;
        if (op == 0x90) {  // MOV DPTR,#imm16: the high byte picks a page
            bytes[0] = Pick(kPages);
            return bytes;
        }
        size_t slot = 0;
        for (size_t at = 0; at < text.size() && slot < 2; ++at) {
            const std::string_view rest = text.substr(at);
            if (rest.substr(0, 3) == "dir") {
                bytes[slot++] = Direct();
            } else if (rest.substr(0, 3) == "bit") {
                bytes[slot++] = Bit();
            } else if (rest.substr(0, 4) == "#imm" || rest.substr(0, 3) == "rel") {
                ++slot;  // any value
            }
        }
        return bytes;
    }

private:
    std::mt19937 rng_;
};

// Sets a direct byte in both simulators.
void SetSfr(std::vector<std::string>& cmds, Core8051& core, uint8_t address, uint8_t value) {
    cmds.push_back("set mem sfr " + Hex(address) + " " + Hex(value));
    core.WriteDirect(address, value);
}

struct Expected {
    size_t command;  // index of the "step 1" command
    S51Registers state;
    std::string what;
};

constexpr int kRounds = 3;

class RandomOpcodes : public ::testing::TestWithParam<int> {};

TEST_P(RandomOpcodes, MatchS51) {
    const int round = GetParam();
    RandomState rnd(0x8051u + uint32_t(round));
    auto core = std::make_unique<Core8051>();
    std::vector<std::string> cmds = {"fill rom 0 0xffff 0", "fill iram_chip 0 0xff 0", "fill xram 0 0xffff 0"};

    // Random internal RAM, in two commands of 128 bytes.
    for (unsigned half = 0; half < 2; ++half) {
        std::string set = "set mem iram " + Hex(half * 128);
        for (unsigned i = 0; i < 128; ++i) {
            const uint8_t v = rnd.Value();
            core->Iram()[half * 128 + i] = v;
            set += ' ';
            set += Hex(v);
        }
        cmds.push_back(set);
    }
    SetSfr(cmds, *core, 0x81, uint8_t(rnd.Byte() % 0xF0));
    SetSfr(cmds, *core, 0x80, rnd.Byte());
    SetSfr(cmds, *core, 0x90, rnd.Byte());
    SetSfr(cmds, *core, 0xA0, rnd.Pick(kPages));
    SetSfr(cmds, *core, 0x82, rnd.Byte());
    SetSfr(cmds, *core, 0x83, rnd.Pick(kPages));

    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(round));

    std::vector<Expected> expected;
    for (const int op : order) {
        const uint16_t at = rnd.Address();
        const auto operands = rnd.Operands(uint8_t(op));
        const uint8_t bytes[3] = {uint8_t(op), operands[0], operands[1]};
        for (unsigned i = 0; i < 3; ++i) {
            const uint16_t a = uint16_t(at + i);
            cmds.push_back("set mem rom " + Hex(a) + " " + Hex(bytes[i]));
            core->Code()[a] = bytes[i];
        }
        // PSW before ACC: s51 recomputes P on ACC writes only.
        SetSfr(cmds, *core, 0xD0, rnd.Byte());
        SetSfr(cmds, *core, 0xE0, rnd.Value());
        const uint8_t b = rnd.Value();
        SetSfr(cmds, *core, 0xF0, op == 0x84 && b == 0 ? 1 : b);  // never divide by zero
        cmds.push_back("pc " + Hex(at));
        core->SetPc(at);

        char what[160];
        std::snprintf(what, sizeof what, "round %d, %s with A=%02X B=%02X PSW=%02X SP=%02X DPTR=%04X", round,
                      DescribeInstruction(*core, at).c_str(), core->Acc(), core->B(), core->Psw(), core->Sp(),
                      core->Dptr());
        cmds.push_back("step 1");
        const uint32_t cycles = core->Step();
        expected.push_back({cmds.size() - 1, Capture(*core, cycles), what});

        if (core->Sp() >= 0xF0) SetSfr(cmds, *core, 0x81, uint8_t(rnd.Byte() % 0xF0));
        // Keep MOVX within the dumped pages.
        if (std::find(std::begin(kPages), std::end(kPages), core->Sfr()[0x83 - 0x80]) == std::end(kPages)) {
            SetSfr(cmds, *core, 0x83, rnd.Pick(kPages));
        }
        if (std::find(std::begin(kPages), std::end(kPages), core->Sfr()[0xA0 - 0x80]) == std::end(kPages)) {
            SetSfr(cmds, *core, 0xA0, rnd.Pick(kPages));
        }
    }
    const size_t tail = cmds.size();
    cmds.push_back("dump /h iram 0 0xff 16");
    cmds.push_back("dump /h sfr 0x80 0xff 16");
    for (uint8_t page : kPages) {
        cmds.push_back("dump /h xram " + Hex(page << 8) + " " + Hex(page << 8 | 0xFF) + " 16");
    }

    const std::vector<CommandOutput> out = RunS51(cmds);
    ASSERT_EQ(out.size(), cmds.size());
    for (const Expected& e : expected) {
        const auto s51 = ParseStep(out[e.command]);
        ASSERT_TRUE(s51) << "cannot read s51's step for " << e.what;
        EXPECT_EQ(DiffRegisters(e.state, *s51), "") << e.what;
    }

    const auto iram = ParseDump(out[tail], 0, 0x100);
    const auto sfrs = ParseDump(out[tail + 1], 0x80, 0x80);
    ASSERT_TRUE(iram && sfrs);
    EXPECT_EQ(DiffBytes("iram", 0, core->Iram(), *iram), "");
    std::vector<uint8_t> sfrMask(0x80, 0xFF);
    sfrMask[0xD0 - 0x80] = PswCompareMask((*sfrs)[0xD0 - 0x80], (*sfrs)[0xE0 - 0x80]);
    EXPECT_EQ(DiffBytes("sfr", 0x80, core->Sfr(), *sfrs, sfrMask), "");
    std::vector<uint8_t> untouched(core->Xdata().begin(), core->Xdata().end());
    for (size_t p = 0; p < std::size(kPages); ++p) {
        const uint32_t base = uint32_t(kPages[p]) << 8;
        const auto xram = ParseDump(out[tail + 2 + p], base, 0x100);
        ASSERT_TRUE(xram);
        EXPECT_EQ(DiffBytes("xram", base, core->Xdata().subspan(base, 0x100), *xram), "");
        std::fill(untouched.begin() + base, untouched.begin() + base + 0x100, 0);
    }
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0), Core8051::kXdataSize)
        << "our core wrote XDATA outside the pages MOVX was kept to";
}

INSTANTIATE_TEST_SUITE_P(Core8051, RandomOpcodes, ::testing::Range(0, kRounds));

// Our opcode table's lengths and mnemonics against s51's disassembler.
TEST(OpcodeTable, AgreesWithS51Disassembler) {
    std::vector<std::string> cmds;
    for (unsigned op = 0; op < 256; ++op) {
        cmds.push_back("set mem rom " + Hex(op * 4) + " " + Hex(op) + " 0x12 0x34");
    }
    for (unsigned op = 0; op < 256; ++op) cmds.push_back("dc " + Hex(op * 4) + " " + Hex(op * 4));
    const std::vector<CommandOutput> out = RunS51(cmds);
    ASSERT_EQ(out.size(), cmds.size());
    // "0x0008  ? 02 12 34 LJMP   0x1234": bytes in lower case, mnemonic after.
    static const std::regex kLine(R"(^0x[0-9a-f]+\s+\??\s*((?:[0-9a-f]{2} )+)\s*(\S+))");
    for (unsigned op = 0; op < 256; ++op) {
        std::smatch m;
        bool found = false;
        for (const std::string& line : out[256 + op].lines) {
            if (std::regex_search(line, m, kLine)) {
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << "no disassembly for opcode " << Hex(op);
        const std::string_view ours = kOpcodes[op].text;
        EXPECT_EQ(m[1].length() / 3, kOpcodes[op].length) << "opcode " << Hex(op) << ": " << m[0];
        EXPECT_EQ(m[2].str(), std::string(ours.substr(0, ours.find(' ')))) << "opcode " << Hex(op) << ": " << m[0];
    }
}

}  // namespace
}  // namespace zelkar::sim8051::testing

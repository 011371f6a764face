// The core's record of the calls whose return addresses are on the stack:
// what calls, interrupts and returns do to it, and that a RET used as a
// computed jump or a stack reset does not fool it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim8051/core8051.h"

namespace zelkar::sim8051 {

void PrintTo(const CallRecord& r, std::ostream* out) {
    *out << std::hex << "{target " << r.target << " return " << r.returnAddress << " sp " << int(r.sp)
         << (r.interrupt ? " interrupt}" : "}");
}

namespace {

std::unique_ptr<Core8051> CoreWith(std::initializer_list<std::pair<uint16_t, std::vector<uint8_t>>> pieces) {
    auto core = std::make_unique<Core8051>();
    for (const auto& [at, bytes] : pieces) {
        uint16_t a = at;
        for (uint8_t b : bytes) core->Code()[a++] = b;
    }
    return core;
}

TEST(CallRecord, FollowsCallsReturnsAndInterrupts) {
    auto core = CoreWith({
        {0x0000, {0x75, 0x81, 0x30, 0x12, 0x00, 0x20, 0x80, 0xFE}},  // MOV SP,#30 ; LCALL 0020 ; SJMP $
        {0x000B, {0x32}},                                            // RETI
        {0x0020, {0x11, 0x40, 0x22}},                                // ACALL 0040 ; RET
        // MOV A,#50 ; PUSH ACC ; MOV A,#0 ; PUSH ACC ; RET (a computed jump to 0050)
        {0x0040, {0x74, 0x50, 0xC0, 0xE0, 0x74, 0x00, 0xC0, 0xE0, 0x22}},
        {0x0050, {0x22}},  // RET
    });
    core->RecordCalls(true);
    const CallRecord lcall{0x0020, 0x0006, 0x32, false}, acall{0x0040, 0x0022, 0x34, false};
    struct Stop {
        uint16_t pc;
        std::vector<CallRecord> records;
    } const stops[] = {
        {0x0003, {}},
        {0x0020, {lcall}},
        {0x0040, {lcall, acall}},
        {0x0042, {lcall, acall}},
        {0x0044, {lcall, acall}},
        {0x0046, {lcall, acall}},
        {0x0048, {lcall, acall}},
        {0x0050, {lcall, acall}},  // the computed jump's RET took no return address
        {0x0022, {lcall}},
        {0x0006, {}},
    };
    for (const Stop& stop : stops) {
        core->Step();
        EXPECT_EQ(core->Pc(), stop.pc);
        EXPECT_EQ(core->CallRecords(), stop.records) << std::hex << "at " << core->Pc();
    }

    // Timer 0 overflowed: the entry after the SJMP records the interrupted PC.
    core->WriteDirect(sfr::kIe, 0x82);
    core->WriteDirect(sfr::kTcon, sfr::kTconTf0);
    core->Step();
    ASSERT_EQ(core->Pc(), 0x000B);
    EXPECT_EQ(core->CallRecords(), (std::vector<CallRecord>{{0x000B, 0x0006, 0x32, true}}));
    core->Step();
    EXPECT_EQ(core->Pc(), 0x0006);
    EXPECT_TRUE(core->CallRecords().empty());
}

TEST(CallRecord, ACallDropsReturnAddressesAStackResetLeftAbove) {
    // LCALL 0010 ; at 0010: MOV SP,#30 ; LCALL 0020 ; at 0020: SJMP $
    auto core = CoreWith(
        {{0x0000, {0x12, 0x00, 0x10}}, {0x0010, {0x75, 0x81, 0x30, 0x12, 0x00, 0x20}}, {0x0020, {0x80, 0xFE}}});
    core->SetPc(0);
    core->Sfr()[sfr::kSp - 0x80] = 0x40;
    core->RecordCalls(true);
    core->Step();
    EXPECT_EQ(core->CallRecords(), (std::vector<CallRecord>{{0x0010, 0x0003, 0x42, false}}));
    core->Step();
    core->Step();
    EXPECT_EQ(core->CallRecords(), (std::vector<CallRecord>{{0x0020, 0x0016, 0x32, false}}));
}

TEST(CallRecord, IsOffByDefaultAndClearedBySwitchingAndReset) {
    auto core = CoreWith({{0x0000, {0x12, 0x00, 0x10}}, {0x0010, {0x12, 0x00, 0x20}}, {0x0020, {0x80, 0xFE}}});
    core->Run(2);
    EXPECT_TRUE(core->CallRecords().empty());
    core->Reset();
    core->RecordCalls(true);
    core->Run(2);
    EXPECT_EQ(core->CallRecords().size(), 2u);
    core->Reset();
    EXPECT_TRUE(core->CallRecords().empty());
    core->Run(1);
    EXPECT_EQ(core->CallRecords().size(), 1u) << "still recording after a reset";
    core->RecordCalls(false);
    EXPECT_TRUE(core->CallRecords().empty());
}

}  // namespace
}  // namespace zelkar::sim8051

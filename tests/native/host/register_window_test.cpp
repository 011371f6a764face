// The register window as the IDE drives it: the tables handed over at
// session start, refresh, formatting with highlights, and edits.
#include <cstring>

#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

constexpr std::uint32_t kRefresh = FormatRequest(kFormatRefresh);
constexpr std::uint32_t kFormat = FormatRequest(kFormatLine);

// Session start makes the driver hand its register window to the host, and the tests then work
// through that descriptor's format and apply functions as the IDE would. A refresh takes in the
// target's state; formatting a line afterwards turns it into text, so a changed register shows
// only after Refresh.
class RegisterWindowTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        ASSERT_TRUE(host.registerWindow.has_value());
        descriptor = *host.registerWindow;
    }
    // The array begins at address 0x80, so 0xD0 is index 0x50. An address below 0x80 would wrap
    // around, as the subtraction is unsigned.
    std::uint8_t& Sfr(unsigned address) { return probe->GetTarget().Sfr()[address - 0x80]; }
    // Names must match exactly, including the two blanks in "PC  $". An unknown name gives null,
    // which the callers use without a check.
    RegisterItem* Item(const char* name) {
        for (std::uint32_t i = 0; i < descriptor.itemCount; ++i) {
            if (std::strcmp(descriptor.items[i].name, name) == 0) return &descriptor.items[i];
        }
        return nullptr;
    }
    void Refresh() { descriptor.format(descriptor.items, kRefresh); }
    // Formatting also moves the line's highlight on by one step, so tests that check changed or
    // redraw call format themselves and count the calls.
    std::string Show(const char* name) {
        RegisterItem* item = Item(name);
        descriptor.format(item, kFormat);
        return item->text;
    }

    RegisterWindowDescriptor descriptor{};
};

TEST_F(RegisterWindowTest, TablesAsHandedOver) {
    EXPECT_EQ(descriptor.groupCount, 2u);
    EXPECT_EQ(descriptor.itemCount, 22u);
    EXPECT_STREQ(descriptor.groups[0].name, "Regs");
    EXPECT_STREQ(descriptor.groups[1].name, "Sys");
    const char* names[] = {"r0",   "r1",    "r2",  "r3", "r4", "r5", "r6", "r7", "a",  "b",  "sp",
                           "dptr", "PC  $", "psw", "p",  "f1", "ov", "rs", "f0", "ac", "cy", ""};
    // The ids run parallel to the names above: index i describes the same line in both. The first
    // eight lines belong to Regs and the rest to Sys, and only the blank line at index 21 is not
    // editable.
    const std::uint16_t ids[] = {kLineR0,    1,          2,          3,          4,          5,
                                 6,          kLineR7,    kLineAcc,   kLineB,     kLineSp,    kLineDptr,
                                 kLinePc,    kLinePsw,   kLinePswP,  kLinePswF1, kLinePswOv, kLinePswRs,
                                 kLinePswF0, kLinePswAc, kLinePswCy, kLineBlank};
    for (std::size_t i = 0; i < 22; ++i) {
        const RegisterItem& item = descriptor.items[i];
        EXPECT_EQ(item.marker, 1);
        EXPECT_STREQ(item.name, names[i]);
        EXPECT_EQ(std::uint16_t{item.id}, ids[i]);
        EXPECT_EQ(std::uint16_t{item.group}, i < 8 ? kGroupRegs : kGroupSys);
        EXPECT_EQ(item.isPc, ids[i] == kLinePc);
        EXPECT_EQ(item.editable, i != 21);
    }
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"})) << "after the register window";
}

TEST_F(RegisterWindowTest, PswFieldsOf0x98) {
    // 0x98 is 1001 1000 in binary: bit 7 gives cy = 1, bits 4 and 3 give rs = 3, and bits 2 and 0
    // give ov = 0 and p = 0. The single fields are padded with blanks, while the whole byte is
    // shown in hex.
    Sfr(0xD0) = 0x98;
    Refresh();
    EXPECT_EQ(Show("psw"), "0x98");
    EXPECT_EQ(Show("cy"), "1       ");
    EXPECT_EQ(Show("ov"), "0       ");
    EXPECT_EQ(Show("rs"), "3       ");
    EXPECT_EQ(Show("p"), "0       ");
}

TEST_F(RegisterWindowTest, RefreshWritesThePcIntoTheHostsCell) {
    probe->GetTarget().SetPc(0x0ABC);
    Refresh();
    // The host's cell gets the address with its CODE space, whereas the line shows only the four
    // hex digits. The cell is filled by the refresh itself, before any line is formatted.
    EXPECT_EQ(host.pcCell, CodeAddress(0x0ABC));
    EXPECT_EQ(Show("PC  $"), "0x0abc");
    EXPECT_EQ(Show("dptr"), "0x0000");
}

TEST_F(RegisterWindowTest, AChangeIsHighlightedOnceThenCleared) {
    Refresh();
    RegisterItem* a = Item("a");
    // Two formats let the line settle, so that whatever the first refresh marked is gone before
    // the change under test.
    descriptor.format(a, kFormat);
    descriptor.format(a, kFormat);
    Sfr(0xE0) = 0x42;
    Refresh();
    descriptor.format(a, kFormat);
    EXPECT_STREQ(a->text, "0x42");
    // The highlight takes three formats to run its course. The first reports the change and a
    // redraw; the second drops the highlight but still asks for a redraw, so that the line is
    // painted plain; the third asks for nothing.
    EXPECT_EQ(a->changed, 1);
    EXPECT_EQ(a->redraw, 1);
    EXPECT_EQ(std::uint32_t{a->lastValue}, 0x42u);
    EXPECT_EQ(std::uint32_t{a->lastValueHigh}, 0u);
    descriptor.format(a, kFormat);
    EXPECT_EQ(a->changed, 0);
    EXPECT_EQ(a->redraw, 1);
    descriptor.format(a, kFormat);
    EXPECT_EQ(a->changed, 0);
    EXPECT_EQ(a->redraw, 0);
}

TEST_F(RegisterWindowTest, ThePcLineIsNeverHighlighted) {
    RegisterItem* pc = Item("PC  $");
    Refresh();
    descriptor.format(pc, kFormat);
    probe->GetTarget().SetPc(0x10);
    Refresh();
    descriptor.format(pc, kFormat);
    // A new PC still needs a redraw, but as there is no highlight to take off, the next format
    // already asks for none, one step earlier than for the accumulator.
    EXPECT_EQ(pc->redraw, 1);
    EXPECT_EQ(pc->changed, 0);
    descriptor.format(pc, kFormat);
    EXPECT_EQ(pc->redraw, 0);
}

TEST_F(RegisterWindowTest, TheEmptyLineNeverGetsAText) {
    // Taken by index because its name is the empty string.
    RegisterItem* last = &descriptor.items[21];
    Refresh();
    descriptor.format(last, kFormat);
    EXPECT_STREQ(last->text, "");
}

TEST_F(RegisterWindowTest, IgnoreRequestsDoNothing) {
    RegisterItem* a = Item("a");
    descriptor.format(a, FormatRequest(kFormatIgnore));
    EXPECT_STREQ(a->text, "");
    // The greeting dates from the session start in SetUp, so a count of 1 shows that the ignored
    // request sent nothing to the probe.
    EXPECT_EQ(probe->Record().size(), 1u) << "only the greeting";
}

// Edits used to be taken into the cache and shown, though the target never
// got them: the probe cannot write registers.
TEST_F(RegisterWindowTest, EditsThatWouldChangeARegisterAreRefusedOnceExplained) {
    // 0x81 has the carry and parity bits set and both bank bits clear, so rs holds 0: writing 2
    // would change it, writing 0 would not.
    Sfr(0xD0) = 0x81;
    Refresh();
    // Cleared after the refresh, whose own traffic would otherwise hide whether the edits sent
    // anything.
    probe->ClearRecord();
    const std::uint8_t two = 2;
    EXPECT_EQ(descriptor.apply(Item("rs"), &two), 0u);
    EXPECT_EQ(driver.registers.cache.psw, 0x81);
    // The low byte comes first, so this asks for 0x1234.
    const std::uint8_t pc[2] = {0x34, 0x12};
    EXPECT_EQ(descriptor.apply(Item("PC  $"), pc), 0u);
    EXPECT_EQ(driver.registerWindow.snapshot.pc & 0xFFFF, 0u);
    const std::uint8_t zero = 0;
    EXPECT_EQ(descriptor.apply(Item("rs"), &zero), 1u) << "the value it holds: nothing to write";
    EXPECT_EQ(descriptor.apply(&descriptor.items[21], &zero), 0u);
    EXPECT_TRUE(probe->Record().empty());
    EXPECT_EQ(host.OutputTexts(), (std::vector<std::string>{"This probe cannot write data memory or registers.\n"}))
        << "said once";
}

TEST_F(RegisterWindowTest, RefusedWhileRunningAndAfterTheSession) {
    const std::uint8_t byte = 1;
    driver.flags.targetRunning = true;
    EXPECT_EQ(descriptor.apply(Item("a"), &byte), 0u);
    // Cleared again so that the next refusal comes from the ended session and not from a running
    // target.
    driver.flags.targetRunning = false;
    driver.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(descriptor.apply(Item("a"), &byte), 0u);
    RegisterItem* a = Item("a");
    descriptor.format(a, kFormat);
    EXPECT_STREQ(a->text, "");
}

}  // namespace
}  // namespace zelkar

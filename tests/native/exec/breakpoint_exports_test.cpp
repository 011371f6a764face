// AG_BpInfo and AG_BreakFunc: execution breakpoints in the attribute words,
// and the limit of five.
#include "tests/native/exec/exec_fixture.h"

namespace zelkar {
namespace {

// Calls the breakpoint exports directly and checks what they leave behind: the attribute word of a
// code address, the count of marked breakpoints, and the boxes and texts the host receives. BpInfo
// and BreakFunc wrap an address in a request record, and Word gives a reference to the attribute
// word, so a test can also set bits by hand. Calls for one address change that address's word and,
// for marks and removals, the count on which the limit of five rests. The codes for all
// breakpoints walk the host's list instead.
class BreakpointExportsTest : public testing::ExecFixture {
protected:
    std::uint32_t BpInfo(std::uint32_t code, TargetAddress address) {
        AddressRecord request{address, 0, 0};
        return driver.AG_BpInfo(code, &request);
    }
    // The result is the record's own address when the call is accepted and null when it is
    // refused, so the tests compare pointers.
    void* BreakFunc(std::uint32_t code, TargetAddress address, BreakpointRecord& record) {
        AddressRecord request{address, 0, 0};
        return driver.AG_BreakFunc(code, 0, &request, &record);
    }
    // Use only for addresses that have an attribute word, since the pointer is dereferenced
    // unchecked. The tests reach for 0x010000, which has none, through BpInfo and BreakFunc.
    AttributeWord& Word(TargetAddress address) { return *driver.shadow.AttributeAt(address); }
};

TEST_F(BreakpointExportsTest, FiveAreMarkedAndTheSixthIsRefusedWithABox) {
    for (TargetAddress a = 0; a < 5; ++a) {
        EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0100) + a), 0u);
        EXPECT_EQ(Word(CodeAddress(0x0100) + a) & AttrBreak, AttrBreak);
    }
    EXPECT_EQ(driver.breaks.markedBreakCount, 5u);
    EXPECT_TRUE(host.boxes.empty());
    // A refusal returns 0 just like a success; only the unchanged word and the box tell them
    // apart.
    EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0200)), 0u);
    EXPECT_EQ(Word(CodeAddress(0x0200)), 0x0003) << "the sixth word is left unchanged";
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "只能设置5个断点，请退出调试状态，删除超出的断点。");
    EXPECT_EQ(host.boxes[0].caption, "警告");
    EXPECT_EQ(host.boxes[0].style, 0x30u);
    EXPECT_EQ(host.boxes[0].owner, host.kWindow);
}

TEST_F(BreakpointExportsTest, KillNeverTakesTheCountBelowZero) {
    // Nothing is marked here, so the kill must leave the count at 0; an unsigned count would
    // otherwise wrap to a huge number and block every later mark.
    EXPECT_EQ(BpInfo(kBpInfoKill, CodeAddress(0x0100)), 0u);
    EXPECT_EQ(driver.breaks.markedBreakCount, 0u);
    EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0100)), 0u);
    EXPECT_EQ(driver.breaks.markedBreakCount, 1u);
}

TEST_F(BreakpointExportsTest, EnableAndDisableOnlyFlipAMarkedWord) {
    EXPECT_EQ(BpInfo(kBpInfoDisable, CodeAddress(0x0100)), 0u);
    EXPECT_EQ(BpInfo(kBpInfoEnable, CodeAddress(0x0100)), 0u);
    // 0x0003 is what an unmarked word holds in this session; neither call may add a mark to it.
    EXPECT_EQ(Word(CodeAddress(0x0100)), 0x0003);
    BpInfo(kBpInfoSet, CodeAddress(0x0100));
    BpInfo(kBpInfoDisable, CodeAddress(0x0100));
    // Comparing the whole word shows that the two bits replace each other: disabling clears
    // AttrBreak as it sets AttrBreakDisabled, and enabling does the reverse.
    EXPECT_EQ(Word(CodeAddress(0x0100)), 0x0003 | AttrBreakDisabled);
    BpInfo(kBpInfoEnable, CodeAddress(0x0100));
    EXPECT_EQ(Word(CodeAddress(0x0100)), 0x0003 | AttrBreak);
}

TEST_F(BreakpointExportsTest, QueriesAndUnknownCodes) {
    Word(CodeAddress(0x0100)) = 0x000E;
    // A query returns only part of the word. 0x000E gives 0x08, and 0x007F below gives 0x58: bits
    // 3, 4 and 6 come through, while bits 0 to 2 and 5 are dropped.
    EXPECT_EQ(BpInfo(kBpInfoQuery, CodeAddress(0x0100)), 0x08u);
    Word(CodeAddress(0x0100)) = 0x007F;
    EXPECT_EQ(BpInfo(kBpInfoQueryAlso, CodeAddress(0x0100)), 0x58u);
    EXPECT_EQ(BpInfo(kBpInfoQuery, CodeAddress(0x010000)), kNoAttributeWord) << "empty slot";
    // An unknown code prints its number and returns 0, but only where the address has an attribute
    // word; without one the result is kNoAttributeWord, as for a known code.
    EXPECT_EQ(BpInfo(3, CodeAddress(0x0100)), 0u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(BpInfo(3, CodeAddress(0x010000)), kNoAttributeWord);
}

TEST_F(BreakpointExportsTest, DisableAllAndKillAllWalkTheList) {
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x0100));
    host.AddBreakpoint(kBreakExec, true, CodeAddress(0x050000));  // slot never mapped: still counted
    host.AddBreakpoint(kBreakExec, false, CodeAddress(0x0104));
    host.AddBreakpoint(kBreakConditional, true, CodeAddress(0x0108));
    BpInfo(kBpInfoSet, CodeAddress(0x0100));
    // Set by hand so that the word matches its disabled record and the kill below has a mark to
    // clear.
    Word(CodeAddress(0x0104)) |= AttrBreakDisabled;
    // Counts the two enabled execution breakpoints. The kill below counts three, as it takes the
    // disabled one too; the conditional one is in neither number.
    EXPECT_EQ(driver.AG_BpInfo(kBpInfoDisableAll, nullptr), 2u);
    EXPECT_EQ(Word(CodeAddress(0x0100)) & (AttrBreak | AttrBreakDisabled), AttrBreakDisabled);
    EXPECT_EQ(driver.AG_BpInfo(kBpInfoKillAll, nullptr), 3u);
    EXPECT_EQ(Word(CodeAddress(0x0104)) & AttrBreakDisabled, 0);
    EXPECT_EQ(driver.breaks.markedBreakCount, 0u);
    host.ClearBreakpoints();
    EXPECT_EQ(driver.AG_BpInfo(kBpInfoDisableAll, nullptr), 0u);
}

// Removing one breakpoint used to zero the count, and the sixth mark then
// passed the limit.
TEST_F(BreakpointExportsTest, TheLimitHoldsAfterOneIsRemoved) {
    BreakpointRecord record{};
    record.flags = kBreakExec | kBreakEnabled;
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0100) + i), 0u);
    EXPECT_EQ(BreakFunc(kBreakFuncRemoved, CodeAddress(0x0100), record), &record);
    // Five marks less one removal leave four, so this one is the fifth and is accepted, and the
    // next is over the limit.
    EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0200)), 0u);
    EXPECT_TRUE(host.boxes.empty()) << "a fifth again";
    EXPECT_EQ(BpInfo(kBpInfoSet, CodeAddress(0x0201)), 0u);
    EXPECT_EQ(host.boxes.size(), 1u) << "the sixth is refused";
    EXPECT_EQ(Word(CodeAddress(0x0201)) & AttrBreak, 0);
}

TEST_F(BreakpointExportsTest, BreakFuncMirrorsAcceptsAndUnmarks) {
    BreakpointRecord record{};
    record.flags = kBreakExec | kBreakEnabled;
    EXPECT_EQ(BreakFunc(kBreakFuncAdded, CodeAddress(0x0100), record), &record);
    EXPECT_EQ(Word(CodeAddress(0x0100)) & (AttrBreak | AttrBreakDisabled), AttrBreak);
    // Without kBreakEnabled in the record, the change must turn the mark into a disabled one.
    record.flags = kBreakExec;
    EXPECT_EQ(BreakFunc(kBreakFuncChanged, CodeAddress(0x0100), record), &record);
    EXPECT_EQ(Word(CodeAddress(0x0100)) & (AttrBreak | AttrBreakDisabled), AttrBreakDisabled);
    EXPECT_EQ(BreakFunc(kBreakFuncAdded, CodeAddress(0x010000), record), nullptr) << "no attribute word";

    // Set by hand to a number above the single mark present, so that subtracting one (3 to 2) can
    // be told from zeroing the count. The word is marked as disabled at this point, and that
    // counts as a mark too.
    driver.breaks.markedBreakCount = 3;
    EXPECT_EQ(BreakFunc(kBreakFuncRemoved, CodeAddress(0x0100), record), &record);
    EXPECT_EQ(Word(CodeAddress(0x0100)) & (AttrBreak | AttrBreakDisabled), 0);
    EXPECT_EQ(driver.breaks.markedBreakCount, 2u) << "one fewer: the others remain";
    EXPECT_EQ(BreakFunc(kBreakFuncRemoved, CodeAddress(0x0100), record), &record);
    EXPECT_EQ(driver.breaks.markedBreakCount, 2u) << "a word without a mark counts nothing";

    // Acceptance depends on the kind of breakpoint: execution and conditional ones get their
    // record back, access ones get null.
    for (std::uint32_t kind : {kBreakExec, kBreakConditional, kBreakAccess}) {
        record.flags = kind;
        void* expected = kind == kBreakAccess ? nullptr : &record;
        EXPECT_EQ(BreakFunc(kBreakFuncAccept, CodeAddress(0x030000), record), expected) << "kind " << kind;
    }
    EXPECT_EQ(BreakFunc(3, CodeAddress(0x0100), record), &record);
}

}  // namespace
}  // namespace zelkar

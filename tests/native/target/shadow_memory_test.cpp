// The attribute map: slots per space, positions, mapping, validity.
#include <gtest/gtest.h>

#include "driver/target/shadow_memory.h"

namespace zelkar {
namespace {

TEST(SegmentIndex, SlotsBySpace) {
    struct Case {
        TargetAddress address;
        unsigned slot;
    };
    const Case cases[] = {
        {0xFF001234, 0},   {0xFF031234, 3},   {0x00020000, 2},   {0x7A000000, 0},  // CODE and unknown spaces
        {0x01000000, 256}, {0x01FF0000, 511}, {0xFE000012, 256},                   // XDATA and PDATA
        {0xF0000080, 512}, {0xF00000FF, 512},                                      // SFRs
        {0xF000007F, 513}, {0xF3000085, 513}, {0xF3000005, 513},                   // internal RAM
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentIndex(c.address), c.slot) << std::hex << c.address;
}

class ShadowMemoryTest : public ::testing::Test {
protected:
    AttributeWord Word(TargetAddress address) {
        AttributeWord* word = shadow.AttributeAt(address);
        return word != nullptr ? *word : 0xDEAD;
    }
    ShadowMemory shadow;
};

TEST_F(ShadowMemoryTest, DefaultMapUsesThreeSegments) {
    shadow.MapDefaultMemory();
    EXPECT_EQ(shadow.SegmentsInUse(), 3u);
    EXPECT_TRUE(shadow.SlotInUse(0));
    EXPECT_TRUE(shadow.SlotInUse(256));
    EXPECT_TRUE(shadow.SlotInUse(513));
    EXPECT_EQ(Word(0xFF000000), 0x0003);
    EXPECT_EQ(Word(0xFF00FFFF), 0x0003);
    EXPECT_EQ(Word(0x0100ABCD), 0x0006);
    EXPECT_EQ(Word(0xF0000010), 0x0006);
    EXPECT_EQ(Word(0xF30000F0), 0x0006);
    EXPECT_EQ(shadow.AttributeAt(0xF0000080), nullptr) << "the SFR slot stays empty";
    EXPECT_EQ(shadow.AttributeAt(0xFF010000), nullptr);
}

TEST_F(ShadowMemoryTest, SharedAndDistinctWords) {
    shadow.MapDefaultMemory();
    shadow.MapMemory(0xF0000080, 0x80, 0x6);
    EXPECT_EQ(shadow.AttributeAt(0xF3000005), shadow.AttributeAt(0xF0000005));
    EXPECT_NE(shadow.AttributeAt(0xF3000085), shadow.AttributeAt(0xF0000085));
    EXPECT_EQ(shadow.AttributeAt(0xFE000012), shadow.AttributeAt(0x01000012)) << "PDATA is XDATA page 0";
}

TEST_F(ShadowMemoryTest, RemappingReplacesBreakpointBitsAndKeepsAccessAndValidBits) {
    shadow.MapMemory(0xFF000100, 1, 0x800E);
    ASSERT_EQ(Word(0xFF000100), 0x800E);
    shadow.MapMemory(0xFF000100, 1, 0x0001);
    EXPECT_EQ(Word(0xFF000100), 0x8007);
    shadow.MapMemory(0xFF000101, 1, 0x2040);
    shadow.MapMemory(0xFF000101, 1, 0x0000);
    EXPECT_EQ(Word(0xFF000101), 0x2000) << "bit 13 survives re-mapping";
}

TEST_F(ShadowMemoryTest, AMapRunningPastItsSegmentIsCutAtTheEnd) {
    shadow.MapMemory(0x0100FFF0, 0x40, 0x6);
    EXPECT_EQ(Word(0x0100FFFF), 0x0006);
    EXPECT_EQ(shadow.AttributeAt(0x01010000), nullptr) << "the next slot is not touched";
    EXPECT_EQ(Word(0x01000000), 0x0000) << "nor does it wrap to the segment's start";
    shadow.MapMemory(0xFF000000, 0xFFFFFFFF, 0x1);
    EXPECT_EQ(shadow.SegmentsInUse(), 2u);
}

TEST_F(ShadowMemoryTest, InvalidateAndMarkCrossIntoTheNextSlot) {
    shadow.MapMemory(0x01000000, 0x10000, 0x8006);
    shadow.MapMemory(0x01010000, 0x10000, 0x8006);
    shadow.InvalidateShadow(0x0100FFFF, 2);
    EXPECT_EQ(Word(0x0100FFFF), 0x0006);
    EXPECT_EQ(Word(0x01010000), 0x0006);
    EXPECT_EQ(Word(0x0100FFFE), 0x8006);
    EXPECT_EQ(Word(0x01010001), 0x8006);
    shadow.MarkWritten(0x0100FFFF, 2);
    EXPECT_EQ(Word(0x0100FFFF), 0x8006);
    EXPECT_EQ(Word(0x01010000), 0x8006);
}

TEST_F(ShadowMemoryTest, EightBitSpacesUseTheLowByteAsPosition) {
    shadow.MapDefaultMemory();
    shadow.MapMemory(0xF0000080, 0x80, 0x6);
    shadow.MarkWritten(0xF0000070, 0x20);  // 0x70-0x7F internal RAM, 0x80-0x8F SFRs
    EXPECT_EQ(Word(0xF0000070) & AttrValid, AttrValid);
    EXPECT_EQ(Word(0xF0000085) & AttrValid, AttrValid);
    EXPECT_EQ(Word(0xF3000085) & AttrValid, 0) << "IDATA 0x85 is another byte";
    shadow.MarkWritten(0xFE0012FE, 4);  // PDATA positions wrap within the page
    EXPECT_EQ(Word(0x010000FF) & AttrValid, AttrValid);
    EXPECT_EQ(Word(0x01000000) & AttrValid, AttrValid);
    EXPECT_EQ(Word(0x01000100) & AttrValid, 0);
}

TEST_F(ShadowMemoryTest, EmptySlotsAreSkipped) {
    shadow.InvalidateShadow(0xFF000000, 0x30000);
    shadow.MarkWritten(0x01000000, 0xFFFFFFFF);
    EXPECT_EQ(shadow.SegmentsInUse(), 0u);
}

TEST_F(ShadowMemoryTest, FreeEmptiesEverySlotAndMayBeRepeated) {
    shadow.MapDefaultMemory();
    shadow.FreeShadow();
    shadow.FreeShadow();
    EXPECT_EQ(shadow.SegmentsInUse(), 0u);
    EXPECT_EQ(shadow.AttributeAt(0xFF000000), nullptr);
}

}  // namespace
}  // namespace zelkar

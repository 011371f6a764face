// The attribute map: slots per space, positions, mapping, validity.
#include <gtest/gtest.h>

#include "driver/target/shadow_memory.h"

namespace zelkar {
namespace {

// Checks the map that holds an attribute word for each mapped target address. An address first
// picks a slot by its space and, for CODE and XDATA, its 64 KB segment; its low bits then give the
// position in that slot. MapMemory fills slots, MarkWritten and InvalidateShadow set and clear the
// valid bit in slots that exist, and FreeShadow empties them all. Most tests therefore map memory
// first and then read single words back, at the edges of a range above all.
TEST(SegmentIndex, SlotsBySpace) {
    struct Case {
        TargetAddress address;
        unsigned slot;
    };
    // CODE takes slots 0-255 and XDATA 256-511, one for each segment: XDATA 0xFF0000 gives 256 +
    // 0xFF = 511. DATA splits at 0x80, with the SFRs in 512 and the lower half in 513 beside
    // IDATA.
    const Case cases[] = {
        {CodeAddress(0x1234), 0}, {CodeAddress(0x031234), 3},    {0x00020000, 2},
        {0x7A000000, 0},  // CODE and unknown spaces
        {XdataAddress(0), 256},   {XdataAddress(0xFF0000), 511}, {PdataAddress(0x0012), 256},  // XDATA and PDATA
        {DataAddress(0x80), 512}, {DataAddress(0xFF), 512},                                    // SFRs
        {DataAddress(0x7F), 513}, {IdataAddress(0x85), 513},     {IdataAddress(0x05), 513},    // internal RAM
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentIndex(c.address), c.slot) << std::hex << c.address;
}

class ShadowMemoryTest : public ::testing::Test {
protected:
    // Gives 0xDEAD for an unmapped address, so a comparison with an expected word fails instead of
    // following a null pointer.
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
    EXPECT_EQ(Word(CodeAddress(0)), 0x0003);
    // The first and last word together show that the whole 64 KB segment got the attribute.
    EXPECT_EQ(Word(CodeAddress(0xFFFF)), 0x0003);
    EXPECT_EQ(Word(XdataAddress(0xABCD)), 0x0006);
    EXPECT_EQ(Word(DataAddress(0x10)), 0x0006);
    EXPECT_EQ(Word(IdataAddress(0xF0)), 0x0006);
    EXPECT_EQ(shadow.AttributeAt(DataAddress(0x80)), nullptr) << "the SFR slot stays empty";
    EXPECT_EQ(shadow.AttributeAt(CodeAddress(0x010000)), nullptr);
}

TEST_F(ShadowMemoryTest, SharedAndDistinctWords) {
    shadow.MapDefaultMemory();
    // The default map leaves the SFR slot empty. Without this the comparison at 0x85 would set a
    // null pointer against a real one and prove nothing.
    shadow.MapMemory(DataAddress(0x80), 0x80, 0x6);
    EXPECT_EQ(shadow.AttributeAt(IdataAddress(0x05)), shadow.AttributeAt(DataAddress(0x05)));
    EXPECT_NE(shadow.AttributeAt(IdataAddress(0x85)), shadow.AttributeAt(DataAddress(0x85)));
    EXPECT_EQ(shadow.AttributeAt(PdataAddress(0x0012)), shadow.AttributeAt(XdataAddress(0x0012)))
        << "PDATA is XDATA page 0";
}

TEST_F(ShadowMemoryTest, RemappingReplacesBreakpointBitsAndKeepsAccessAndValidBits) {
    shadow.MapMemory(CodeAddress(0x0100), 1, 0x800E);
    ASSERT_EQ(Word(CodeAddress(0x0100)), 0x800E);
    shadow.MapMemory(CodeAddress(0x0100), 1, 0x0001);
    // From 0x800E the valid bit 0x8000 and the access bits 0x0006 stay, 0x0008 goes and the new
    // 0x0001 is added, which makes 0x8007.
    EXPECT_EQ(Word(CodeAddress(0x0100)), 0x8007);
    shadow.MapMemory(CodeAddress(0x0101), 1, 0x2040);
    // Zero is taken as it is here; the default of seven belongs to AG_MemAtt.
    shadow.MapMemory(CodeAddress(0x0101), 1, 0x0000);
    EXPECT_EQ(Word(CodeAddress(0x0101)), 0x2000) << "bit 13 survives re-mapping";
}

TEST_F(ShadowMemoryTest, AMapRunningPastItsSegmentIsCutAtTheEnd) {
    // The range would end at 0x1002F, so only its first 16 bytes are mapped.
    shadow.MapMemory(XdataAddress(0xFFF0), 0x40, 0x6);
    EXPECT_EQ(Word(XdataAddress(0xFFFF)), 0x0006);
    EXPECT_EQ(shadow.AttributeAt(XdataAddress(0x010000)), nullptr) << "the next slot is not touched";
    // 0x0000 and not 0xDEAD: the segment exists, but this word was never given an attribute.
    EXPECT_EQ(Word(XdataAddress(0)), 0x0000) << "nor does it wrap to the segment's start";
    shadow.MapMemory(CodeAddress(0), 0xFFFFFFFF, 0x1);
    // One XDATA and one CODE segment: even the longest length maps no further than the segment it
    // starts in.
    EXPECT_EQ(shadow.SegmentsInUse(), 2u);
}

TEST_F(ShadowMemoryTest, InvalidateAndMarkCrossIntoTheNextSlot) {
    shadow.MapMemory(XdataAddress(0), 0x10000, 0x8006);
    shadow.MapMemory(XdataAddress(0x010000), 0x10000, 0x8006);
    // Covers 0xFFFF and 0x010000. Unlike mapping, changing the valid bit carries on into the next
    // slot, and the neighbours on both sides must keep theirs.
    shadow.InvalidateShadow(XdataAddress(0xFFFF), 2);
    EXPECT_EQ(Word(XdataAddress(0xFFFF)), 0x0006);
    EXPECT_EQ(Word(XdataAddress(0x010000)), 0x0006);
    EXPECT_EQ(Word(XdataAddress(0xFFFE)), 0x8006);
    EXPECT_EQ(Word(XdataAddress(0x010001)), 0x8006);
    shadow.MarkWritten(XdataAddress(0xFFFF), 2);
    EXPECT_EQ(Word(XdataAddress(0xFFFF)), 0x8006);
    EXPECT_EQ(Word(XdataAddress(0x010000)), 0x8006);
}

TEST_F(ShadowMemoryTest, EightBitSpacesUseTheLowByteAsPosition) {
    shadow.MapDefaultMemory();
    shadow.MapMemory(DataAddress(0x80), 0x80, 0x6);
    // The slot is chosen anew along the run, so one call marks words in two slots.
    shadow.MarkWritten(DataAddress(0x70), 0x20);  // 0x70-0x7F internal RAM, 0x80-0x8F SFRs
    EXPECT_EQ(Word(DataAddress(0x70)) & AttrValid, AttrValid);
    EXPECT_EQ(Word(DataAddress(0x85)) & AttrValid, AttrValid);
    EXPECT_EQ(Word(IdataAddress(0x85)) & AttrValid, 0) << "IDATA 0x85 is another byte";
    // Only the low byte counts: the run marks 0xFE, 0xFF, 0x00 and 0x01 of XDATA page 0, and
    // 0x0100 stays unmarked.
    shadow.MarkWritten(PdataAddress(0x12FE), 4);  // PDATA positions wrap within the page
    EXPECT_EQ(Word(XdataAddress(0x00FF)) & AttrValid, AttrValid);
    EXPECT_EQ(Word(XdataAddress(0)) & AttrValid, AttrValid);
    EXPECT_EQ(Word(XdataAddress(0x0100)) & AttrValid, 0);
}

// What a run invalidates after writes scattered over XDATA, internal RAM
// (shared by DATA and IDATA) and a mapping that carried the valid bit: every
// valid bit inside the range goes, every one outside it stays.
TEST_F(ShadowMemoryTest, InvalidationClearsExactlyTheValidBitsInItsRange) {
    shadow.MapDefaultMemory();
    shadow.MarkWritten(XdataAddress(0x0010), 0x20);
    shadow.MarkWritten(XdataAddress(0x0030), 0x10);  // joins the run before it
    shadow.MarkWritten(XdataAddress(0xFFF0), 0x20);  // crosses into slot 257, which is not mapped
    // Here the valid bit comes from the mapping itself, and invalidation must clear it just like
    // one set by MarkWritten.
    shadow.MapMemory(XdataAddress(0x8000), 4, AttrRead | AttrValid);
    shadow.MarkWritten(DataAddress(0x7E), 4);  // internal RAM 0x7E-0x7F, SFRs 0x80-0x81
    shadow.MarkWritten(IdataAddress(0xF0), 0x10);

    shadow.InvalidateShadow(XdataAddress(0x0020), 0x7FE2);  // 0x0020-0x8001
    shadow.InvalidateShadow(IdataAddress(0x7F), 0x72);      // internal RAM 0x7F-0xF0

    // The cases sit on both sides of the range edges: 0x001F and 0x0020, 0x8001 and 0x8002, 0x7E
    // and 0x7F, 0xF0 and 0xF1. DATA and IDATA 0x7F are the same word, so both lose the bit.
    const struct {
        TargetAddress address;
        bool valid;
    } cases[] = {
        {XdataAddress(0x0010), true},  {XdataAddress(0x001F), true},  {XdataAddress(0x0020), false},
        {XdataAddress(0x003F), false}, {XdataAddress(0x8000), false}, {XdataAddress(0x8001), false},
        {XdataAddress(0x8002), true},  {XdataAddress(0x8003), true},  {XdataAddress(0xFFF0), true},
        {DataAddress(0x7E), true},     {DataAddress(0x7F), false},    {IdataAddress(0x7F), false},
        {DataAddress(0x80), true},     {IdataAddress(0xF0), false},   {IdataAddress(0xF1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((Word(c.address) & AttrValid) != 0, c.valid) << std::hex << c.address;
    }
    // The whole segment this time, which also takes the bits that the narrower range left
    // standing.
    shadow.InvalidateShadow(XdataAddress(0), 0x10000);
    EXPECT_EQ(Word(XdataAddress(0x8003)) & AttrValid, 0);
    EXPECT_EQ(Word(XdataAddress(0x0010)) & AttrValid, 0);
}

TEST_F(ShadowMemoryTest, EmptySlotsAreSkipped) {
    // Runs over three code slots, none of them mapped. Neither call may create a segment, whatever
    // its length, since only mapping does.
    shadow.InvalidateShadow(CodeAddress(0), 0x30000);
    shadow.MarkWritten(XdataAddress(0), 0xFFFFFFFF);
    EXPECT_EQ(shadow.SegmentsInUse(), 0u);
}

TEST_F(ShadowMemoryTest, FreeEmptiesEverySlotAndMayBeRepeated) {
    shadow.MapDefaultMemory();
    shadow.FreeShadow();
    // The second call finds every slot empty already and must leave it so.
    shadow.FreeShadow();
    EXPECT_EQ(shadow.SegmentsInUse(), 0u);
    EXPECT_EQ(shadow.AttributeAt(CodeAddress(0)), nullptr);
}

}  // namespace
}  // namespace zelkar

// One attribute word per mapped byte of target memory. The IDE reads and
// marks the words in place; the driver keeps the breakpoint and valid bits.
// Memory contents are never kept here: every read goes to the probe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <zelkar/ide_protocol.h>
#include <zelkar/ide_records.h>

namespace zelkar {

using AttributeWord = std::uint16_t;

constexpr AttributeWord AttrExec = kAttrExec;
constexpr AttributeWord AttrRead = kAttrRead;
constexpr AttributeWord AttrWrite = kAttrWrite;
constexpr AttributeWord AttrBreak = kAttrBreak;
constexpr AttributeWord AttrBreakDisabled = kAttrBreakDisabled;
constexpr AttributeWord AttrValid = kAttrValid;

constexpr std::size_t kShadowSlots = 520;
constexpr std::size_t kSegmentWords = 65540;

// The slot of an address: CODE and unknown spaces 0-255, XDATA and PDATA
// 256-511, the SFRs 512, internal RAM (DATA below 0x80 and all IDATA) 513.
unsigned SegmentIndex(TargetAddress address);

class ShadowMemory {
public:
    // Maps count positions of the start address's segment. The segment holds
    // 64 KB of one space; positions past its end are dropped rather than
    // spilled into the next slot, which belongs to other memory.
    void MapMemory(TargetAddress start, std::uint32_t count, AttributeWord attribute);
    void MapDefaultMemory();
    AttributeWord* AttributeAt(TargetAddress address);
    // The location handed to the IDE, which may then set bits of its own in
    // that segment: invalidation there visits every word again.
    AttributeWord* HandOut(TargetAddress address);
    // Clear or set AttrValid on count consecutive addresses; a range may
    // cross into the next slot.
    void InvalidateShadow(TargetAddress start, std::uint32_t count);
    void MarkWritten(TargetAddress start, std::uint32_t count);
    void FreeShadow();

    std::size_t SegmentsInUse() const;
    bool SlotInUse(unsigned slot) const { return slots_[slot] != nullptr; }

private:
    // Positions [begin, end) of one slot whose words may carry AttrValid.
    struct ValidRun {
        unsigned slot;
        std::uint32_t begin;
        std::uint32_t end;
    };

    template <typename Apply>
    void ForEachRun(TargetAddress start, std::uint32_t count, Apply apply);
    void NoteValid(unsigned slot, std::uint32_t begin, std::uint32_t end);

    std::array<std::unique_ptr<AttributeWord[]>, kShadowSlots> slots_;
    // Every go and step invalidates all of XDATA: only the words that can
    // hold the valid bit are visited, so that costs nothing while no write
    // has marked any.
    std::vector<ValidRun> validRuns_;
    std::array<bool, kShadowSlots> handedOut_{};
};

}  // namespace zelkar

// One attribute word per mapped byte of target memory. The IDE reads and
// marks the words in place; the driver keeps the breakpoint and valid bits.
// Memory contents are never kept here: every read goes to the probe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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
    // Clear or set AttrValid on count consecutive addresses; a range may
    // cross into the next slot.
    void InvalidateShadow(TargetAddress start, std::uint32_t count);
    void MarkWritten(TargetAddress start, std::uint32_t count);
    void FreeShadow();

    std::size_t SegmentsInUse() const;
    bool SlotInUse(unsigned slot) const { return slots_[slot] != nullptr; }

private:
    template <typename Apply>
    void ForEachRun(TargetAddress start, std::uint32_t count, Apply apply);

    std::array<std::unique_ptr<AttributeWord[]>, kShadowSlots> slots_;
};

}  // namespace zelkar

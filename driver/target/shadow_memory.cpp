/*
 * Keeps a 16-bit attribute word per target address in segments that are allocated when a range is
 * first mapped. Mapping sets the access bits; later writes and invalidations set and clear the
 * valid bit, walking their range slot by slot and passing over slots that were not mapped. A list
 * of runs records where the driver set valid bits, so clearing need not scan whole segments. Once
 * a word's location has been handed out, that shortcut no longer covers its slot, and the full
 * range is visited there.
 */
#include "driver/target/shadow_memory.h"

#include <algorithm>
#include <new>

namespace zelkar {

// The largest result is 513, so it can index the slot arrays unchecked. Bits 16-23 choose among
// the 256 CODE or XDATA segments; DATA 0x90 gives 512, while DATA 0x30 and IDATA 0x30 share 513.
unsigned SegmentIndex(TargetAddress address) {
    const unsigned high = (address >> 16) & 0xFF;
    switch (SpaceOf(address)) {
        case kSpaceXdata:
        case kSpacePdata: return 256 + high;
        case kSpaceData: return (address & 0xFF) >= 0x80 ? 512 : 513;
        case kSpaceIdata: return 513;
        default: return high;
    }
}

void ShadowMemory::MapMemory(TargetAddress start, std::uint32_t count, AttributeWord attribute) {
    if (count == 0) return;
    auto& segment = slots_[SegmentIndex(start)];
    if (!segment) {
        // The trailing parentheses zero the words, so a new segment starts with no access,
        // breakpoint or valid bits.
        segment.reset(new (std::nothrow) AttributeWord[kSegmentWords]());
        if (!segment) return;  // no memory: the slot stays empty, without a report
    }
    const std::uint32_t first = start & 0xFFFF;
    // Added in 64 bits because a large count would wrap in 32. From 0xFFF0 with a count of 0x20,
    // last is 0x10000 and 16 words are mapped.
    const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{first} + count, 0x10000));
    // Access bits, bit 13 and the valid bit stay; the breakpoint bits and the
    // rest are replaced by the request's.
    for (std::uint32_t position = first; position < last; ++position) {
        // The request is ORed in, so mapping again can add access bits but not take them away.
        segment[position] = static_cast<AttributeWord>((segment[position] & 0xA007) | attribute);
    }
    // A valid bit set by mapping has to be in the run list too, or InvalidateShadow would pass
    // over it.
    if ((attribute & AttrValid) != 0) NoteValid(SegmentIndex(start), first, last);
}

void ShadowMemory::MapDefaultMemory() {
    MapMemory(DataAddress(0), 256, AttrRead | AttrWrite);       // DATA and SFR positions of internal RAM
    MapMemory(IdataAddress(0x80), 128, AttrRead | AttrWrite);   // IDATA above 0x80
    MapMemory(XdataAddress(0), 0x10000, AttrRead | AttrWrite);  // XDATA
    MapMemory(CodeAddress(0), 0x10000, AttrExec | AttrRead);    // CODE
}

AttributeWord* ShadowMemory::AttributeAt(TargetAddress address) {
    auto& segment = slots_[SegmentIndex(address)];
    return segment ? &segment[address & 0xFFFF] : nullptr;
}

AttributeWord* ShadowMemory::HandOut(TargetAddress address) {
    AttributeWord* word = AttributeAt(address);
    // Stays set until FreeShadow, since the holder of the pointer can write to the segment at any
    // later time.
    if (word != nullptr) handedOut_[SegmentIndex(address)] = true;
    return word;
}

// Walks [, start + count) in runs that stay in one slot with
// consecutive positions, so a 64 KB range costs one pass over one segment.
template <typename Apply>
void ShadowMemory::ForEachRun(TargetAddress start, std::uint32_t count, Apply apply) {
    std::uint64_t remaining = count;
    TargetAddress address = start;
    while (remaining > 0) {
        const std::uint8_t space = SpaceOf(address);
        const std::uint32_t low = address & 0xFF;
        std::uint32_t position;
        std::uint32_t run;
        if (space == kSpaceData) {
            position = low;
            // DATA 0x70 with a count of 0x20 becomes 16 words at 0x70 in slot 513, then 16 at 0x80
            // in slot 512.
            run = (low < 0x80 ? 0x80 : 0x100) - low;  // RAM and SFRs are different slots
        } else if (space == kSpaceIdata || space == kSpacePdata) {
            position = low;
            run = 0x100 - low;  // positions wrap every 256 addresses
        } else {
            position = address & 0xFFFF;
            run = 0x10000 - position;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, remaining));
        const unsigned slot = SegmentIndex(address);
        // An empty slot is skipped, but the address below still advances, so mapped slots further
        // along the range are reached.
        if (auto& segment = slots_[slot]) apply(segment.get(), slot, position, length);
        remaining -= length;
        address += length;
    }
}

void ShadowMemory::InvalidateShadow(TargetAddress start, std::uint32_t count) {
    ForEachRun(start, count, [this](AttributeWord* words, unsigned slot, std::uint32_t position, std::uint32_t length) {
        const std::uint32_t end = position + length;
        // The IDE may have set valid bits that no run records, so the whole range is cleared here.
        // The run list is still trimmed below.
        if (handedOut_[slot]) {
            for (std::uint32_t i = position; i < end; ++i) words[i] &= static_cast<AttributeWord>(~AttrValid);
        }
        // Ends the work for this slot's stretch alone; ForEachRun goes on to the next.
        if (validRuns_.empty()) return;
        std::vector<ValidRun> kept;
        for (const ValidRun& run : validRuns_) {
            if (run.slot != slot || run.end <= position || run.begin >= end) {
                kept.push_back(run);
                continue;
            }
            const std::uint32_t from = std::max(run.begin, position);
            const std::uint32_t to = std::min(run.end, end);
            for (std::uint32_t i = from; i < to; ++i) words[i] &= static_cast<AttributeWord>(~AttrValid);
            // What lies outside the cleared range stays listed: clearing [0x20, 0x30) from a run
            // [0x10, 0x40) leaves [0x10, 0x20) and [0x30, 0x40).
            if (run.begin < from) kept.push_back({slot, run.begin, from});
            if (to < run.end) kept.push_back({slot, to, run.end});
        }
        validRuns_.swap(kept);
    });
}

void ShadowMemory::MarkWritten(TargetAddress start, std::uint32_t count) {
    ForEachRun(start, count, [this](AttributeWord* words, unsigned slot, std::uint32_t position, std::uint32_t length) {
        for (std::uint32_t i = position; i < position + length; ++i) words[i] |= AttrValid;
        NoteValid(slot, position, position + length);
    });
}

// Runs that overlap or touch are joined, so the list stays as short as the
// written areas are scattered.
void ShadowMemory::NoteValid(unsigned slot, std::uint32_t begin, std::uint32_t end) {
    // One pass is enough because the stored runs neither overlap nor touch each other. Adding
    // [0x10, 0x20) to [0, 0x10) and [0x20, 0x30) leaves the single run [0, 0x30).
    std::vector<ValidRun> kept;
    ValidRun joined{slot, begin, end};
    for (const ValidRun& run : validRuns_) {
        if (run.slot == slot && run.begin <= joined.end && joined.begin <= run.end) {
            joined.begin = std::min(joined.begin, run.begin);
            joined.end = std::max(joined.end, run.end);
        } else {
            kept.push_back(run);
        }
    }
    kept.push_back(joined);
    validRuns_.swap(kept);
}

// Pointers from AttributeAt and HandOut dangle after this. The runs must go with the segments, as
// they describe words that no longer exist.
void ShadowMemory::FreeShadow() {
    for (auto& segment : slots_) segment.reset();
    validRuns_.clear();
    handedOut_.fill(false);
}

std::size_t ShadowMemory::SegmentsInUse() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s != nullptr; }));
}

}  // namespace zelkar

// AG_BpInfo and AG_BreakFunc: the IDE tells the driver of breakpoint changes;
// execution breakpoints are mirrored into the attribute words.
#include "driver/host/driver.h"
#include "driver/link/gbk_texts.h"
#include "driver/host/guards.h"

namespace zelkar {

namespace {
// The bits a query lets through: a word of 0xFF would be reported as 0x58.
constexpr AttributeWord kReportedBreakBits = 0x58;

// Sets one of the two bits and clears the other, so a marked word never carries both; its
// remaining bits are kept.
void Mark(AttributeWord& word, bool enabled) {
    word = static_cast<AttributeWord>(enabled ? (word & ~AttrBreakDisabled) | AttrBreak
                                              : (word & ~AttrBreak) | AttrBreakDisabled);
}

// The request must point to an AddressRecord; null is not handled here.
TargetAddress RequestAddress(void* request) {
    return static_cast<TargetAddress>(static_cast<AddressRecord*>(request)->address);
}
}  // namespace

// Applies one breakpoint change to the attribute words; the two list-wide codes walk the IDE's
// list and never read the request. The result is the masked bits for a query, a count for the
// list-wide codes, kNoAttributeWord when the address has no word, and otherwise 0.
std::uint32_t Driver::AG_BpInfo(std::uint32_t code, void* request) {
    if (RefusedBySession(*this)) return 0;
    const std::uint32_t kind = CodeOf(code);
    AttributeWord* word = nullptr;
    if (kind != kBpInfoDisableAll && kind != kBpInfoKillAll) {
        word = shadow.AttributeAt(RequestAddress(request));
        if (word == nullptr) return kNoAttributeWord;
    }
    std::uint32_t result = 0;
    switch (kind) {
        case kBpInfoQuery:
        case kBpInfoQueryAlso: return *word & kReportedBreakBits;
        case kBpInfoDisableAll: {
            BreakpointRecord* first = breakpoints.First();
            if (first == nullptr) return 0;
            for (BreakpointRecord* record = first; record != nullptr; record = record->next) {
                if (!IsEnabledExec(*record)) continue;
                // Counts breakpoints, not changed words: three execution records with one disabled
                // give 2, even where an address has no attribute word.
                ++result;
                AttributeWord* at = shadow.AttributeAt(record->address);
                if (at != nullptr && (*at & AttrBreak)) Mark(*at, false);
            }
            break;
        }
        case kBpInfoKillAll:
            for (BreakpointRecord* record = breakpoints.First(); record != nullptr; record = record->next) {
                // Disabled ones are cleared too, so the same three records give 3 here.
                if (KindOf(*record) != kBreakExec) continue;
                ++result;
                if (AttributeWord* at = shadow.AttributeAt(record->address)) {
                    *at = static_cast<AttributeWord>(*at & ~(AttrBreak | AttrBreakDisabled));
                }
            }
            breaks.markedBreakCount = 0;
            break;
        case kBpInfoEnable:
            if (!(*word & AttrBreakDisabled)) return 0;
            Mark(*word, true);
            break;
        case kBpInfoDisable:
            // Past this check the word is switched to disabled, but markedBreakCount stays: a
            // disabled breakpoint still counts towards the limit.
            if (!(*word & AttrBreak)) return 0;
            Mark(*word, false);
            break;
        case kBpInfoKill:
            *word = static_cast<AttributeWord>(*word & ~(AttrBreak | AttrBreakDisabled));
            // The count is unsigned: taking 1 from 0 would wrap and make every later set hit the
            // limit.
            if (breaks.markedBreakCount > 0) --breaks.markedBreakCount;
            break;
        case kBpInfoSet:
            // With the limit at 5, a set that finds a count of 4 passes and one that finds 5 only
            // brings up the box.
            if (breaks.markedBreakCount >= kMarkedBreakLimit) {
                // The IDE is not told: the word just stays without AttrBreak.
                platform_.messageBox(host.hostWindow, texts::kBreakpointLimit, texts::kWarningCaption,
                                     kBoxOk | kBoxIconWarning);
            } else {
                ++breaks.markedBreakCount;
                Mark(*word, true);
            }
            break;
        default: hostChannel.Print("%d", static_cast<int>(kind)); break;
    }
    ClosingCheck();
    return result;
}

// Hands the record back when the change is taken; null means it was refused, the session check
// failed or the address has no attribute word.
void* Driver::AG_BreakFunc(std::uint32_t code, std::uint32_t, void* request, void* record) {
    if (RefusedBySession(*this)) return nullptr;
    const std::uint32_t kind = CodeOf(code);
    auto* breakpoint = static_cast<BreakpointRecord*>(record);
    // Decided from the record alone, before the request is read.
    if (kind == kBreakFuncAccept)
        return KindOf(*breakpoint) == kBreakAccess ? nullptr : record;  // access breakpoints refused
    AttributeWord* word = shadow.AttributeAt(RequestAddress(request));
    if (word == nullptr) return nullptr;
    switch (kind) {
        case kBreakFuncAdded:
        // The mark follows the record's enabled flag; markedBreakCount is not raised here.
        case kBreakFuncChanged: Mark(*word, IsEnabled(*breakpoint)); break;
        case kBreakFuncRemoved:
            // One breakpoint goes: one fewer is marked (zeroing the count
            // here let the limit of kBpInfoSet be passed).
            if ((*word & (AttrBreak | AttrBreakDisabled)) != 0 && breaks.markedBreakCount > 0) {
                --breaks.markedBreakCount;
            }
            *word = static_cast<AttributeWord>(*word & ~(AttrBreak | AttrBreakDisabled));
            break;
        default: return record;
    }
    ClosingCheck();
    return record;
}

}  // namespace zelkar

/*
 * Keeps breakpoint records in two forms at once: the vector owns them, while `head` and the `next`
 * links chain them in the same order. Add, Remove and Clear each update both.
 */
#include "ideside/breakpoint_list.h"

#include <cstring>

namespace zelkar::ide {

BreakpointRecord& BreakpointList::Add(std::uint32_t kind, bool enabled, TargetAddress address, std::int32_t passCount,
                                      const char* command) {
    auto record = std::make_unique<BreakpointRecord>();
    std::memset(record.get(), 0, sizeof(BreakpointRecord));
    record->flags = (kind & kBreakKindMask) | (enabled ? kBreakEnabled : 0);
    record->address = address;
    record->passCount = passCount;
    // Only the pointer is stored, so the text must outlive the record.
    record->command = command;
    if (!records_.empty()) records_.back()->next = record.get();
    if (head == nullptr) head = record.get();
    records_.push_back(std::move(record));
    return *records_.back();
}

void BreakpointList::Remove(const BreakpointRecord* record) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].get() != record) continue;
        // Read before the erase frees the record. Removing B from A, B, C points A at C; an
        // unknown pointer changes nothing.
        BreakpointRecord* next = records_[i]->next;
        if (i == 0) {
            head = next;
        } else {
            records_[i - 1]->next = next;
        }
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void BreakpointList::Clear() {
    head = nullptr;
    records_.clear();
}

}  // namespace zelkar::ide

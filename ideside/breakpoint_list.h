// The IDE's breakpoint list: records linked in list order, the head in a
// cell the driver is handed (item kInitBreakpointList). The driver reads the
// records, counts their pass counts down and follows `next`.
#pragma once

#include <zelkar/ide_records.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zelkar::ide {

class BreakpointList {
public:
    // Appends a record to the list; it stays where it is until removed.
    BreakpointRecord& Add(std::uint32_t kind, bool enabled, TargetAddress address, std::int32_t passCount = 1,
                          const char* command = nullptr);
    // Unlinks one record and frees it.
    void Remove(const BreakpointRecord* record);
    void Clear();

    // The cell handed to the driver.
    BreakpointRecord* head = nullptr;

private:
    std::vector<std::unique_ptr<BreakpointRecord>> records_;
};

}  // namespace zelkar::ide

// Every report that crossed the link, in order, with its direction. Only
// reports that were delivered are recorded: a write refused by an injected
// failure or a read that failed or timed out leaves no entry.
#pragma once

#include <vector>

#include "simprobe/hid_report.h"

namespace zelkar::sim {

enum class Direction { HostToProbe, ProbeToHost };

struct RecordedReport {
    Direction direction;
    Report bytes;
    friend bool operator==(const RecordedReport&, const RecordedReport&) = default;
};

std::vector<Report> ReportsInDirection(const std::vector<RecordedReport>& record, Direction direction);

}  // namespace zelkar::sim

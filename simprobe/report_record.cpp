/*
 * Filters recorded link traffic by direction, copying the matching reports out in the order they
 * were recorded.
 */
#include "simprobe/report_record.h"

namespace zelkar::sim {

std::vector<Report> ReportsInDirection(const std::vector<RecordedReport>& record, Direction direction) {
    std::vector<Report> reports;
    for (const RecordedReport& entry : record) {
        if (entry.direction == direction) reports.push_back(entry.bytes);
    }
    return reports;
}

}  // namespace zelkar::sim

// The requests the host wrote to the simulated probe, as text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "simprobe/simulated_probe.h"

namespace zelkar::testing {

// Bytes 1-8 of a report, as "00 05 0B 00 34 12 00 01".
inline std::string Header(const sim::Report& report) {
    std::string text;
    char byte[4];
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(byte, sizeof byte, i == 1 ? "%02X" : " %02X", report[i]);
        text += byte;
    }
    return text;
}

// The header of every report the host wrote.
inline std::vector<std::string> RequestHeaders(const sim::SimulatedProbe& probe) {
    std::vector<std::string> headers;
    for (const sim::Report& report : probe.WrittenReports()) headers.push_back(Header(report));
    return headers;
}

}  // namespace zelkar::testing

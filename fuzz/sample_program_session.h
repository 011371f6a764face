// What the fuzzers of the host tool's session and of the debug adapter
// share: the simulated probe with an 8051 core, left for the session under
// test to start, and the sample program's code to put straight into the
// chip's flash (a download per input would take most of its time).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hexfile/intel_hex.h"
#include "simprobe/core8051_target.h"
#include "tests/common/driver_on_simulated_probe.h"

namespace zelkar::fuzzing {

inline testing::SimulatedProbeSetup ProbeWithCore() {
    testing::SimulatedProbeSetup setup;
    setup.target = [] { return std::make_unique<sim::Core8051Target>(); };
    // The session is the caller's own: it hands over its cells and options.
    setup.handOverCells = false;
    setup.options = std::nullopt;
    setup.start = false;
    return setup;
}

// The whole code space as the HEX file fills it, read once.
inline const std::vector<std::uint8_t>& SampleCode(const std::string& hexPath) {
    static const std::vector<std::uint8_t> code = [&] {
        std::vector<std::uint8_t> bytes(sim::kCodeSpaceSize, 0xFF);
        const auto read = hexfile::ReadIntelHexFile(hexPath);
        if (!read.ok) {
            std::fprintf(stderr, "the sample program %s did not read\n", hexPath.c_str());
            std::abort();
        }
        for (const auto& record : read.image.records) {
            for (std::size_t i = 0; i < record.data.size(); ++i)
                bytes[(record.address + i) % bytes.size()] = record.data[i];
        }
        return bytes;
    }();
    return code;
}

}  // namespace zelkar::fuzzing

// A connected session on the simulated probe's plain target, with helpers
// that read the wire as run-control steps.
#pragma once

#include <algorithm>

#include "simprobe/plain_memory_target.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar::testing {

inline constexpr const char* kStepRequest = "00 01 01 00 05 00 00 00";
inline constexpr const char* kGoRequest = "00 01 01 00 06 00 00 00";
inline constexpr const char* kHaltRequest = "00 01 01 00 07 00 00 00";

class ExecFixture : public ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        target().SetPc(0x0100);
        probe->ClearRecord();
        host.callbacks.clear();
        host.outputs.clear();
    }
    sim::PlainMemoryTarget& target() { return static_cast<sim::PlainMemoryTarget&>(probe->GetTarget()); }

    std::uint32_t Go() { return driver.AG_GoStep(kGoStepGo, 0, nullptr); }
    std::uint32_t GoUntil(TargetAddress address) {
        AddressRecord request{address, 0, 0};
        return driver.AG_GoStep(kGoStepGoUntil, 0, &request);
    }
    std::uint32_t Step(std::uint32_t count) { return driver.AG_GoStep(kGoStepStep, count, nullptr); }
    std::uint32_t Stop() { return driver.AG_GoStep(kGoStepStop, 0, nullptr); }

    std::size_t Count(const char* header) const {
        const auto headers = RequestHeaders();
        return static_cast<std::size_t>(std::count(headers.begin(), headers.end(), header));
    }
    // Breakpoint requests ("set ADDR" / "clear ADDR") in wire order.
    std::vector<std::string> BreakpointRequests() const {
        std::vector<std::string> requests;
        for (const sim::Report& report : probe->WrittenReports()) {
            if (report[2] != 0x02) continue;
            char text[32];
            std::snprintf(text, sizeof text, "%s %04X", report[3] == 0x0C ? "set" : "clear",
                          report[5] | report[6] << 8);
            requests.push_back(text);
        }
        return requests;
    }
    std::vector<std::string> Texts() const { return host.OutputTexts(); }
};

}  // namespace zelkar::testing

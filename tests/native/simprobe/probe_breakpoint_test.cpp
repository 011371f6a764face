/*
 * Checks how the probe keeps its hardware breakpoints when a host sets and clears them by request.
 * Scripts of set and clear steps run against one probe each, and the held addresses and the
 * refusal count are compared after every step, so a wrong intermediate state shows as well as a
 * wrong end. Two separate tests cover a refused breakpoint during a go and a command that the
 * breakpoint class does not know.
 */
#include <gtest/gtest.h>

#include <vector>

#include "probe_exchange.h"

namespace zelkar::sim {
namespace {

using testing::ClearBreakpointRequest;
using testing::ReadAll;
using testing::SetBreakpointRequest;
using testing::WriteOk;

using Addresses = std::vector<uint16_t>;

// One step of a breakpoint script and what the probe holds afterwards.
struct BreakpointStep {
    bool set;
    uint16_t address;
    // The whole list is compared, order included. The scripts add addresses in ascending order, so
    // they do not tell insertion order from sorted order.
    Addresses held;
    // A running total, not a per-step flag: it stays 1 after a slot is freed and 0x60 is accepted.
    unsigned refused;
};

struct BreakpointScript {
    const char* name;
    std::vector<BreakpointStep> steps;
    // GoogleTest finds this by argument-dependent lookup and prints the script's name instead of
    // its raw bytes.
    friend void PrintTo(const BreakpointScript& s, std::ostream* os) { *os << s.name; }
};

class ProbeBreakpoints : public ::testing::TestWithParam<BreakpointScript> {};

TEST_P(ProbeBreakpoints, HoldsAtMostFive) {
    SimulatedProbe probe;
    for (const BreakpointStep& step : GetParam().steps) {
        WriteOk(probe, step.set ? SetBreakpointRequest(step.address) : ClearBreakpointRequest(step.address));
        EXPECT_EQ(probe.Breakpoints(), step.held) << (step.set ? "set " : "clear ") << step.address;
        EXPECT_EQ(probe.RefusedBreakpoints(), step.refused) << step.address;
    }
    EXPECT_TRUE(ReadAll(probe).empty()) << "breakpoint requests have no answer";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProbeBreakpoints,
    ::testing::Values(
        BreakpointScript{"SixthIsRefused",
                         {{true, 0x10, {0x10}, 0},
                          {true, 0x20, {0x10, 0x20}, 0},
                          {true, 0x30, {0x10, 0x20, 0x30}, 0},
                          {true, 0x40, {0x10, 0x20, 0x30, 0x40}, 0},
                          {true, 0x50, {0x10, 0x20, 0x30, 0x40, 0x50}, 0},
                          {true, 0x60, {0x10, 0x20, 0x30, 0x40, 0x50}, 1},
                          {false, 0x30, {0x10, 0x20, 0x40, 0x50}, 1},
                          {true, 0x60, {0x10, 0x20, 0x40, 0x50, 0x60}, 1}}},
        BreakpointScript{"SameAddressTakesOneSlot",
                         {{true, 0x1234, {0x1234}, 0}, {true, 0x1234, {0x1234}, 0}, {false, 0x1234, {}, 0}}},
        BreakpointScript{"ClearingAnUnknownAddressChangesNothing",
                         {{false, 0x0100, {}, 0}, {true, 0x0200, {0x0200}, 0}, {false, 0x0100, {0x0200}, 0}}},
        BreakpointScript{"FullAddressRange", {{true, 0x0000, {0x0000}, 0}, {true, 0xFFFF, {0x0000, 0xFFFF}, 0}}}),
    [](const ::testing::TestParamInfo<BreakpointScript>& test) { return std::string(test.param.name); });

TEST(ProbeBreakpointRequests, RefusedSixthDoesNotStopAGo) {
    SimulatedProbe probe;
    // The first five addresses fill the slots and lie far above 0x0080, the refused sixth. A go
    // from 0 that is still running past 0x0080 therefore shows that the refusal left no breakpoint
    // behind.
    for (uint16_t address : std::initializer_list<uint16_t>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x0080}) {
        WriteOk(probe, SetBreakpointRequest(address));
    }
    WriteOk(probe, testing::RunRequest(kRunGo));
    EXPECT_EQ(testing::Ask(probe, testing::StatusQuery(kRunGo))[1], kRunStatusRunning);
    EXPECT_GT(probe.GetTarget().Pc(), 0x0080);
}

TEST(ProbeBreakpointRequests, UnknownBreakpointCommandIsIgnored) {
    SimulatedProbe probe;
    WriteOk(probe, testing::Req(RequestClass::Breakpoint, ProbeCommand::Code, 0x10));
    EXPECT_TRUE(probe.Breakpoints().empty());
    EXPECT_EQ(probe.IgnoredRequests(), 1u);
}

}  // namespace
}  // namespace zelkar::sim

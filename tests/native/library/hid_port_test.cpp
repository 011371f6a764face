// A host program supplies the probe through the native library's HID port.
#include <gtest/gtest.h>
#include <zelkar/zelkar_native.h>

#include "tests/common/fake_host.h"
#include "ideside/library_calls.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar {
namespace {

TEST(LibraryHidPort, ASessionConnectsToTheSuppliedProbe) {
    sim::SimulatedHidBus bus;
    auto probe = bus.AddProbe();
    const ZelkarHidPort port = bus.Port();
    zelkar_set_hid_port(&port);
    ide::LibraryCalls calls;
    host::FakeHost host(calls);
    zelkar_set_window_hooks(&host.WindowHooks());
    host.HandOverCells();

    EXPECT_EQ(calls.AG_Init(kInitStartSession, nullptr), 0u);
    EXPECT_TRUE(probe->Connected());
    EXPECT_EQ(host.CommandLines(), (std::vector<std::string>{"U $\n"}));
    calls.AG_Init(kInitEndSession, nullptr);
    EXPECT_EQ(bus.OpenIds(), 0u);

    zelkar_set_hid_port(nullptr);
    zelkar_set_window_hooks(nullptr);
}

TEST(LibraryHidPort, WithoutAProbeTheWarningReachesTheHostProgram) {
    sim::SimulatedHidBus bus;  // nothing on it
    const ZelkarHidPort port = bus.Port();
    zelkar_set_hid_port(&port);
    ide::LibraryCalls calls;
    host::FakeHost host(calls);
    zelkar_set_window_hooks(&host.WindowHooks());
    host.HandOverCells();

    EXPECT_EQ(calls.AG_Init(kInitStartSession, nullptr), 1u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "没有找到仿真器，请检查！");
    calls.AG_Init(kInitEndSession, nullptr);

    zelkar_set_hid_port(nullptr);
    zelkar_set_window_hooks(nullptr);
}

// With no window hooks a box has no window to go to: its text goes to
// standard error and the box answers OK.
TEST(LibraryHidPort, WithoutHooksTheWarningGoesToStandardError) {
    sim::SimulatedHidBus bus;  // nothing on it
    const ZelkarHidPort port = bus.Port();
    zelkar_set_hid_port(&port);
    zelkar_set_window_hooks(nullptr);

    ::testing::internal::CaptureStderr();
    const std::uint32_t started = AG_Init(kInitStartSession, nullptr);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, 1u);
    EXPECT_EQ(shown, "[警告] 没有找到仿真器，请检查！\n");
    AG_Init(kInitEndSession, nullptr);

    zelkar_set_hid_port(nullptr);
}

}  // namespace
}  // namespace zelkar

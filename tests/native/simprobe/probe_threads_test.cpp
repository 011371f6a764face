// The driver polls a go on one thread while a stop arrives on another; the
// probe must come through such interleaving intact.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "probe_exchange.h"
#include "simprobe/plain_memory_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar::sim {
namespace {

// The poller and the halting thread share one open id. The test holds that the halt gets in
// between two exchanges, that the poller then sees the stop, and that no answer is left over or
// lost.
TEST(ProbeThreads, HaltFromAnotherThreadEndsAPollingLoop) {
    SimulatedHidBus bus;
    auto target = std::make_unique<PlainMemoryTarget>();
    target->SetJump(0x0100, 0x0000);  // never reaches a breakpoint
    auto probe = bus.AddProbe({}, std::move(target));
    const ZelkarHidPort port = bus.Port();
    const intptr_t id = port.open(port.context, DefaultProbeIdentity().path.c_str());
    std::mutex exchange;  // the driver's link lock: one exchange at a time

    const Report go = testing::RunRequest(kRunGo);
    // The go has no answer, so the queue is empty when the poller starts and its first read
    // belongs to its own query.
    ASSERT_EQ(port.write(port.context, id, go.data(), 0), 0u);

    std::atomic<unsigned> polls{0};
    std::thread poller([&] {
        const Report poll = testing::StatusQuery(kRunGo);
        for (;;) {
            // The lock covers a write together with the read of its answer, and is released at the
            // end of each round, which is when the halt can get in.
            std::lock_guard lock(exchange);
            Report answer{};
            if (port.write(port.context, id, poll.data(), 0) != 0) return;
            if (port.read(port.context, id, answer.data(), 0) != kReadOk) return;
            // Counted before the stop check, so the final stopped answer is included and the total
            // matches the probe's list of read reports.
            ++polls;
            if (answer[1] == kRunStatusStopped) return;
        }
    });
    while (polls.load() < 3) std::this_thread::yield();
    {
        // At least three polls have been answered by now, so the halt meets a loop that is really
        // under way.
        std::lock_guard lock(exchange);
        const Report halt = testing::RunRequest(kRunHalt);
        ASSERT_EQ(port.write(port.context, id, halt.data(), 0), 0u);
    }
    poller.join();

    EXPECT_FALSE(probe->Running());
    EXPECT_EQ(probe->LastStop(), StopReason::Halt);
    EXPECT_EQ(probe->QueuedAnswers(), 0u);
    EXPECT_EQ(probe->ReadReports().size(), polls.load());
    EXPECT_EQ(probe->ReadReports().back()[1], kRunStatusStopped);
}

TEST(ProbeThreads, ConcurrentExchangesOnTwoProbesStayApart) {
    SimulatedHidBus bus;
    ProbeSettings second;
    second.identity.path = "sim:zelkar-probe-1";
    // The other probe keeps the default path and chip id; the differing ids are what would reveal
    // an answer delivered to the wrong thread.
    second.chipId = kChipId8K;
    bus.AddProbe();
    bus.AddProbe(second);
    const ZelkarHidPort port = bus.Port();

    auto identifyMany = [&](const char* path, uint16_t expected, std::atomic<unsigned>& wrong) {
        const intptr_t id = port.open(port.context, path);
        const Report query = testing::IdentifyQuery();
        for (int i = 0; i < 2000; ++i) {
            Report answer{};
            // A failed write, a failed read and a foreign chip id all count as one wrong exchange;
            // after a failed write the read is skipped.
            if (port.write(port.context, id, query.data(), 0) != 0 ||
                port.read(port.context, id, answer.data(), 0) != kReadOk || testing::ValueOf(answer) != expected) {
                ++wrong;
            }
        }
        port.close(port.context, id);
    };
    std::atomic<unsigned> wrong{0};
    // A thread copies its arguments, so the shared counter has to be passed through std::ref.
    std::thread a(identifyMany, "sim:zelkar-probe-0", kChipId32K, std::ref(wrong));
    std::thread b(identifyMany, "sim:zelkar-probe-1", kChipId8K, std::ref(wrong));
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(bus.OpenIds(), 0u);
}

}  // namespace
}  // namespace zelkar::sim

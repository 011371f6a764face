// The adapter driven in-process as an editor drives it, on the simulated
// probe with the sample program: requests in, responses and events
// collected as the client sees them.
#pragma once

#include <gtest/gtest.h>
#include <zelkar/zelkar_native.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dap/adapter.h"
#include "ideside/library_calls.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace zelkar::dap::test {

// Runs an Adapter inside the test process against a simulated probe and keeps what it sends. A
// request goes in through Handle as JSON text; responses and events come back through the send
// callback into one list guarded by a mutex. WaitFor walks that list with a shared cursor, so a
// message it has passed is not offered to a later wait, and tests must wait for things in the
// order they arrive.
const std::string kSample = std::string(ZELKAR_SAMPLE_DIR) + "/blinky.ihx";
// A limit, not a delay: a wait ends as soon as its message is there, and only a missing one costs
// the full 20 seconds.
constexpr auto kPatience = std::chrono::seconds(20);

// Shares ownership of the probe with the fixture, so a second launch gets a new connection to the
// same simulated target.
class SimulatedBus final : public ProbeConnection {
public:
    explicit SimulatedBus(std::shared_ptr<sim::SimulatedProbe> probe) : probe_(std::move(probe)) {}
    std::string TakeSerialOutput() override { return probe_->TakeSerialOutput(); }
    unsigned PollIntervalMs() const override { return 10; }
    std::string WhyNotConnected() const override { return "the simulated probe did not connect"; }

private:
    std::shared_ptr<sim::SimulatedProbe> probe_;
};

class AdapterSession : public ::testing::Test {
protected:
    AdapterSession() {
        sim::ProbeSettings settings;
        settings.pace = sim::Pace::RealTime;
        probe = bus.AddProbe(settings, std::make_unique<sim::Core8051Target>());
        port = bus.Port();
        zelkar_set_hid_port(&port);
        AdapterSetup setup{calls, nullptr, nullptr, zelkar_set_window_hooks};
        setup.connect = [this](const LaunchSettings&, std::string*) -> std::unique_ptr<ProbeConnection> {
            return std::make_unique<SimulatedBus>(probe);
        };
        setup.send = [this](const Json& message) {
            // Takes the mutex itself, so a test must not hold it while calling Handle: a message
            // sent on that same thread would lock it twice.
            std::lock_guard lock(mutex);
            messages.push_back(message);
            arrived.notify_all();
        };
        adapter = std::make_unique<Adapter>(std::move(setup));
    }
    ~AdapterSession() override {
        // The adapter goes first because its callbacks use the mutex, the condition variable and
        // the list, which are declared after it and would otherwise be destroyed before it.
        adapter.reset();
        zelkar_set_hid_port(nullptr);
    }

    // Sends a request and returns its response.
    Json Request(const std::string& command, Json arguments = Json::object()) {
        const int seq = nextSeq++;
        Json request{{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
        adapter->Handle(request.dump());
        // An event sent before the response is passed over here, and a later Event call will not
        // find it.
        return WaitFor([&](const Json& m) { return m["type"] == "response" && m["request_seq"] == seq; });
    }
    // The first message from `from` on that matches; a null Json after the patience ran out.
    template <typename Match>
    Json WaitFor(Match match, std::chrono::milliseconds patience = kPatience) {
        std::unique_lock lock(mutex);
        Json found;
        // The condition is tested before sleeping, so a message that arrived before the call is
        // found at once.
        arrived.wait_for(lock, patience, [&] {
            for (; seen < messages.size(); ++seen) {
                if (match(messages[seen])) {
                    found = messages[seen++];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    Json Event(const std::string& name, std::chrono::milliseconds patience = kPatience) {
        return WaitFor([&](const Json& m) { return m["type"] == "event" && m["event"] == name; }, patience);
    }
    // Reads from the start of the list and leaves the cursor alone, so it also returns output that
    // earlier waits skipped.
    std::string AllOutput() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const Json& m : messages) {
            if (m["type"] == "event" && m["event"] == "output") text += m["body"]["output"].get<std::string>();
        }
        return text;
    }
    void Launch(Json extra = Json::object()) {
        Request("initialize", {{"adapterID", "zelkar"}, {"linesStartAt1", true}, {"supportsProgressReporting", true}});
        Json arguments{{"program", kSample}};
        // Keys in extra replace the defaults, the program included.
        arguments.update(extra);
        const Json launched = Request("launch", arguments);
        ASSERT_TRUE(launched["success"]) << launched.dump();
        ASSERT_FALSE(Event("initialized").is_null());
    }

    sim::SimulatedHidBus bus;
    std::shared_ptr<sim::SimulatedProbe> probe;
    ZelkarHidPort port{};
    ide::LibraryCalls calls;
    std::unique_ptr<Adapter> adapter;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Json> messages;
    std::size_t seen = 0;
    int nextSeq = 1;
};

}  // namespace zelkar::dap::test

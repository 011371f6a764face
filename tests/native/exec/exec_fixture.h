// A connected session on the simulated probe's plain target, with helpers
// that read the wire as run-control steps.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>

#include "simprobe/plain_memory_target.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar::testing {

// Gives the run-control tests a connected session, short calls for each kind of go, and ways to
// count what went over the wire. SetUp starts the session, puts the PC at 0x0100 and then empties
// the records, so a test sees only the traffic its own steps cause. ActBeforePcQuery wraps a HID
// port and runs one action at a chosen PC query, which puts an outside call at a repeatable point
// of a run. The request strings are matched whole and differ only in their fifth byte.
inline constexpr const char* kStepRequest = "00 01 01 00 05 00 00 00";
inline constexpr const char* kGoRequest = "00 01 01 00 06 00 00 00";
inline constexpr const char* kHaltRequest = "00 01 01 00 07 00 00 00";

// The probe's HID port with one action run just before the first PC query
// that goes out while `armed` says so: another thread's call landing between
// two exchanges of a run, at a known point.
class ActBeforePcQuery {
public:
    ActBeforePcQuery(const ZelkarHidPort& inner, std::function<bool()> armed, std::function<void()> action)
        : inner_(inner), armed_(std::move(armed)), action_(std::move(action)) {
        // Copied first so that any field not replaced below keeps the inner port's value.
        port_ = inner;
        // The port now points back at this object, so the object must stay where it is and outlive
        // every use of the port; a copy's port would still lead to the original.
        port_.context = this;
        port_.write = &Write;
        port_.enumerate = [](void* c, ZelkarHidDeviceInfo* d, int n) {
            return Inner(c).enumerate(Inner(c).context, d, n);
        };
        port_.open = [](void* c, const char* path) { return Inner(c).open(Inner(c).context, path); };
        port_.read = [](void* c, intptr_t d, std::uint8_t* r, unsigned t) {
            return Inner(c).read(Inner(c).context, d, r, t);
        };
        port_.close = [](void* c, intptr_t d) { Inner(c).close(Inner(c).context, d); };
    }
    const ZelkarHidPort* Port() const { return &port_; }
    // True once the action has been taken out to run. An empty action passed to the constructor
    // would read as done from the start.
    bool Acted() const { return !action_; }

private:
    // The callbacks receive this wrapper as context, so each one must pass the inner port its own
    // context instead.
    static const ZelkarHidPort& Inner(void* context) { return static_cast<ActBeforePcQuery*>(context)->inner_; }
    static std::uint32_t Write(void* context, intptr_t device, const std::uint8_t* report, unsigned timeoutMs) {
        auto* self = static_cast<ActBeforePcQuery*>(context);
        const bool pcQuery = report[2] == 0x04 && report[3] == 0x05;
        // The action is taken out before it runs, so a PC query that it sends through this port
        // itself cannot start it again. The held-up query goes out after it returns.
        if (pcQuery && self->action_ && self->armed_()) std::exchange(self->action_, nullptr)();
        return self->inner_.write(self->inner_.context, device, report, timeoutMs);
    }

    ZelkarHidPort inner_;
    ZelkarHidPort port_{};
    std::function<bool()> armed_;
    std::function<void()> action_;
};

class ExecFixture : public ProbeFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        target().SetPc(0x0100);
        // Comes after the session start, whose own requests and callbacks would otherwise be
        // counted in each test.
        probe->ClearRecord();
        host.callbacks.clear();
        host.outputs.clear();
    }
    // The cast is unchecked and holds only while the probe was set up with a PlainMemoryTarget.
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
            // The address is sent low byte first: bytes 10 01 give "0110". A breakpoint request
            // other than 0x0C is listed as a clear.
            std::snprintf(text, sizeof text, "%s %04X", report[3] == 0x0C ? "set" : "clear",
                          report[5] | report[6] << 8);
            requests.push_back(text);
        }
        return requests;
    }
    std::vector<std::string> Texts() const { return host.OutputTexts(); }
};

}  // namespace zelkar::testing

// The debug session the hostile probe fuzzer plays, and the HID port it
// plays it through. A session: the host's cells and options, breakpoints in
// the host's list, session start, a read of every memory space, a code
// write, the register refresh, a step, a go, a flash download, a reset and
// the session end.
//
// An input starts with kPlanBytes that choose the session's details (the
// plan); the rest is what the probe answers. Each read of an answer report
// takes one tag byte: 0xFF fails the read (the device is gone), 0xFE times
// it out, anything else answers with the next 64 bytes (zeros past the end
// of the input). Once the input is used up every read times out.
//
// Every step and go is bounded by the host's stop button (fuzz_platform.h),
// pressed after as many status polls or link lock waits as the plan says.
#pragma once

#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/fuzz_platform.h"
#include "tests/common/driver_on_simulated_probe.h"

namespace zelkar::fuzz {

constexpr std::size_t kPlanBytes = 48;
constexpr std::uint8_t kTagReadFails = 0xFF;
constexpr std::uint8_t kTagReadTimesOut = 0xFE;

struct MemoryRead {
    TargetAddress address;
    std::uint32_t length;
};

struct SessionPlan {
    std::int32_t optionBits = 0x700;
    std::uint16_t probeVersion = 2;  // 2 is the probe; another version is passed over
    struct Breakpoint {
        std::uint32_t kind;
        bool enabled;
        TargetAddress address;
        std::int32_t passCount;
    };
    std::vector<Breakpoint> breakpoints;
    std::vector<MemoryRead> reads;  // CODE, XDATA, PDATA, DATA, SFR, IDATA
    TargetAddress codeWrite = CodeAddress(0);
    std::uint32_t codeWriteLength = 0;
    std::uint32_t steps = 0;
    bool goUntil = false;
    TargetAddress goUntilAddress = 0;
    unsigned stopAfterPolls = 1;       // status polls of a go before the stop button
    unsigned stopAfterLockWaits = 64;  // link lock waits of a step or go before it
    struct ImagePart {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<ImagePart> image;
    bool download = true;
    bool reset = false;
    std::uint32_t failingWrites[2] = {0, 0};  // 1-based numbers of writes that fail, 0 none
};

inline SessionPlan ReadPlan(const std::uint8_t* data, std::size_t size) {
    std::uint8_t p[kPlanBytes] = {};
    std::memcpy(p, data, size < kPlanBytes ? size : kPlanBytes);
    auto word = [&](int at) { return static_cast<std::uint32_t>(p[at] << 8 | p[at + 1]); };
    SessionPlan plan;
    plan.optionBits = static_cast<std::int32_t>((p[0] & 7) << 8 | (p[0] >> 3 & 7));
    if (p[0] == 0) plan.optionBits = 0x700;  // a zero plan byte means the defaults
    plan.probeVersion = (p[1] & 0xF0) == 0xF0 ? 1 : 2;
    const unsigned breakpoints = p[1] % 7;  // one more than the probe holds
    for (unsigned i = 0; i < breakpoints; ++i) {
        const unsigned bits = p[4] >> (i % 4 * 2) & 3;
        plan.breakpoints.push_back({bits == 3 ? kBreakConditional : kBreakExec, ((p[5] >> i) & 1) == 0,
                                    kCodeSpace | ((word(2) + i * 0x11) & 0xFFFF),
                                    static_cast<std::int32_t>(p[6] >> (i % 4 * 2) & 3) - 1});
    }
    const TargetAddress spaces[] = {CodeAddress(0), XdataAddress(0),   PdataAddress(0),
                                    DataAddress(0), DataAddress(0x80), IdataAddress(0)};
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t offset = i < 3 ? word(7 + 3 * i) : (p[7 + 3 * i] & (i == 4 ? 0x7F : 0xFF));
        plan.reads.push_back({spaces[i] + offset, p[9 + 3 * i] * 3u % 700});
    }
    plan.codeWrite = kCodeSpace | word(25);
    plan.codeWriteLength = p[27] % 80;
    plan.steps = p[28] % 16;
    plan.goUntil = (p[29] & 1) != 0;
    plan.goUntilAddress = kCodeSpace | word(30);
    plan.stopAfterPolls = 1 + p[32] % 8;
    plan.stopAfterLockWaits = 16 + p[33];
    for (int i = 0; i < 2; ++i) {
        // Offsets up to 0x9000: the larger chip's flash ends at 0x8000.
        const std::uint32_t offset = word(34 + 3 * i) % 0x9000;
        const std::uint32_t length = p[36 + 3 * i];
        if (length != 0) plan.image.push_back({offset, length});
    }
    plan.download = (p[40] & 1) == 0;
    plan.reset = (p[40] & 2) != 0;
    plan.failingWrites[0] = p[41];
    plan.failingWrites[1] = p[42] == 0 ? 0 : p[41] + p[42];
    // Bytes 43-47 are spare.
    return plan;
}

// What answers the driver's HID traffic; the session counts and bounds it.
class ProbeSide {
public:
    virtual ~ProbeSide() = default;
    virtual std::uint32_t Write(const std::uint8_t* report) = 0;
    virtual int Read(std::uint8_t* report) = 0;
};

[[noreturn]] inline void SessionFault(const char* what) {
    std::fprintf(stderr, "hostile probe session: %s\n", what);
    std::abort();
}

class HostileProbeSession {
public:
    HostileProbeSession(const SessionPlan& plan, ProbeSide& probe)
        : plan_(plan), probe_(probe), world_(Setup()), stop_(platform_, calls_) {}

    void Play() {
        host_.HandOverCells();
        char options[48];
        std::snprintf(options, sizeof options, "-S1 -B115200 -O%d", static_cast<int>(plan_.optionBits));
        host_.HandOverOptions(options);
        for (const SessionPlan::Breakpoint& b : plan_.breakpoints) {
            BreakpointRecord& record = host_.AddBreakpoint(b.kind, b.enabled, b.address, b.passCount);
            AddressRecord at{record.address, 0, 0};
            calls_.AG_BreakFunc(kBreakFuncAdded, 0, &at, &record);
        }
        host_.StartSession();

        std::vector<std::uint8_t> bytes;
        for (const MemoryRead& read : plan_.reads) host_.ReadMemory(read.address, bytes, read.length);
        std::vector<std::uint8_t> code(plan_.codeWriteLength, 0x5A);
        if (!code.empty()) host_.WriteMemory(plan_.codeWrite, code);

        RefreshRegisters();
        RunBounded([&] { calls_.AG_GoStep(kGoStepStep, plan_.steps, nullptr); });
        RefreshRegisters();
        AddressRecord until{plan_.goUntilAddress, 0, 0};
        RunBounded([&] { calls_.AG_GoStep(plan_.goUntil ? kGoStepGoUntil : kGoStepGo, 0, &until); });
        RefreshRegisters();

        if (plan_.download) {
            std::vector<ImageRecord> records;
            std::uint32_t whole = 0;
            for (const SessionPlan::ImagePart& part : plan_.image) whole += part.length;
            imageBytes_.assign(0x200, 0);
            for (std::size_t i = 0; i < imageBytes_.size(); ++i) imageBytes_[i] = static_cast<std::uint8_t>(i * 7 + 3);
            for (const SessionPlan::ImagePart& part : plan_.image) {
                records.push_back({kCodeSpace | part.offset, part.length, imageBytes_.data(), whole});
            }
            host_.SetImage(records);
            calls_.AG_Init(kInitPrepareDownload, nullptr);
            calls_.AG_Init(kInitRunDownload, nullptr);
        }
        if (plan_.reset) host_.ResetTarget();
        host_.EndSession();

        if (platform_.fake().MutexesOpen() != 0) SessionFault("the link lock outlived the session");
        if (opens_ != closes_) SessionFault("the probe was left open after the session");
    }

    host::FakeHost& host() { return host_; }

private:
    // The shared set-up on the fuzzing platform with no simulated probe: the
    // HID port is this session's, answered by the probe side. The host hands
    // over and starts what the plan says.
    testing::SimulatedProbeSetup Setup() {
        testing::SimulatedProbeSetup setup;
        setup.addProbe = false;
        setup.platform = [](FakePlatform& fake) { return std::make_unique<FuzzPlatform>(fake); };
        setup.line = [this](const ZelkarHidPort&) {
            return ZelkarHidPort{this, &Enumerate, &Open, &WriteThunk, &ReadThunk, &Close};
        };
        setup.handOverCells = false;
        setup.options.reset();
        setup.start = false;
        return setup;
    }

    // The register window's refresh, the register exports and a plain refresh.
    void RefreshRegisters() {
        calls_.AG_AllReg(kRegRead, nullptr);
        std::uint8_t r0 = 0, acc = 0;
        std::uint8_t dptr[2] = {};
        std::uint8_t pc[4] = {};
        calls_.AG_RegAcc(kRegRead, kRegisterR0, &r0);
        calls_.AG_RegAcc(kRegRead, kRegisterAcc, &acc);
        calls_.AG_RegAcc(kRegRead, kRegisterDptr, dptr);
        calls_.AG_RegAcc(kRegRead, kRegisterPc, pc);
        host_.RegisterWindowLines(true);
        calls_.AG_GoStep(kGoStepRefresh, 0, nullptr);
    }

    void RunBounded(const std::function<void()>& run) {
        stop_.Begin(plan_.stopAfterPolls, plan_.stopAfterLockWaits);
        run();
        stop_.End();
        // The run is over: nothing of it is left, not even its stop.
        if (driver_.flags.runInProgress || driver_.flags.targetRunning)
            SessionFault("a step or go is still in progress after its call");
        if (driver_.flags.stopRequested) SessionFault("a stop is left pending after the run it was for");
    }

    std::uint32_t OnWrite(const std::uint8_t* report) {
        if (++exchanges_ > kExchangeLimit) SessionFault("the session never ends (too many requests)");
        ++writes_;
        const bool fails = writes_ == plan_.failingWrites[0] || writes_ == plan_.failingWrites[1];
        // The probe sees what reaches it; a failed write never does.
        return fails ? 31 : probe_.Write(report);
    }

    int OnRead(std::uint8_t* report) {
        if (++exchanges_ > kExchangeLimit) SessionFault("the session never ends (too many reads)");
        return probe_.Read(report);
    }

    static HostileProbeSession& Self(void* context) { return *static_cast<HostileProbeSession*>(context); }
    static int Enumerate(void* context, ZelkarHidDeviceInfo* devices, int capacity) {
        if (capacity > 0) devices[0] = {"fuzz:probe", 0x0F60, 0x4820, Self(context).plan_.probeVersion};
        return 1;
    }
    static intptr_t Open(void* context, const char*) {
        ++Self(context).opens_;
        return 7;
    }
    static std::uint32_t WriteThunk(void* context, intptr_t, const std::uint8_t* report, unsigned) {
        return Self(context).OnWrite(report);
    }
    static int ReadThunk(void* context, intptr_t, std::uint8_t* report, unsigned) {
        return Self(context).OnRead(report);
    }
    static void Close(void* context, intptr_t) { ++Self(context).closes_; }

    static constexpr unsigned kExchangeLimit = 200000;

    const SessionPlan& plan_;
    ProbeSide& probe_;
    testing::DriverOnSimulatedProbe world_;
    FuzzPlatform& platform_ = world_.Over<FuzzPlatform>();
    Driver& driver_ = world_.driver;
    host::InstanceCalls& calls_ = world_.calls;
    host::FakeHost& host_ = world_.host;
    StopButton stop_;
    std::vector<std::uint8_t> imageBytes_;

    unsigned exchanges_ = 0;
    std::uint32_t writes_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

}  // namespace zelkar::fuzz

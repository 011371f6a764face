/*
 * Runs short exchanges with the probe and reduces each to passed or failed. Every test creates a
 * BenchExchange, which tries for the link lock and decides once whether the link may be used.
 * Answers land in a local report that is dropped, or in the link's own buffers when the dialog
 * shows them.
 */
#include "driver/config/probe_test_bench.h"

#include "driver/host/driver.h"

namespace zelkar {

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kBurstLength = 16;

// Holds the link lock while the session has one; outside a session the
// dialog's probe has no lock and is used as the open button left it.
class BenchExchange {
public:
    // Members are initialised in the order they are declared, so guard_ must stay before usable_,
    // which asks it for the lock.
    explicit BenchExchange(Driver& driver)
        : link_(driver.link),
          guard_(driver.link),
          usable_(guard_.Held() && link_.DeviceOpen() && !driver.flags.targetRunning) {}

    // Stops at the first failure: an unusable link sends nothing, and a failed request is not
    // followed by a read.
    bool Query(ProbeCommand command, std::uint16_t parameter, std::uint8_t* answer) {
        return usable_ && link_.sendRequest(RequestClass::Query, command, parameter, kQueryAnswerLength) &&
               link_.readAnswer(answer);
    }
    // The request gives the length in bytes, 64 for each block, so 4 blocks ask for 256.
    bool ReadBlocks(ProbeCommand command, std::uint16_t address, unsigned blocks) {
        return usable_ &&
               link_.sendRequest(RequestClass::ReadBlocks, command, address, static_cast<std::uint16_t>(64 * blocks)) &&
               link_.readAnswerBlocks(blocks);
    }

private:
    ProbeLink& link_;
    LinkGuard guard_;
    bool usable_;
};

int Result(bool passed) { return passed ? kPassed : kFailed; }

}  // namespace

int TestSettings(Driver& driver) {
    HidReport answer{};
    // The temporary lives until the end of the full expression, so the lock covers both request
    // and answer.
    return Result(BenchExchange(driver).Query(ProbeCommand::Chip, ChipIdentify, answer.data()));
}

int TestWriteShort(Driver& driver) {
    HidReport answer{};
    return Result(BenchExchange(driver).Query(ProbeCommand::ProgramCounter, 0, answer.data()));
}

int TestWriteLong(Driver& driver) {
    // A named object holds the lock across all 16 queries instead of taking it anew for each.
    BenchExchange exchange(driver);
    HidReport answer{};
    for (int i = 0; i < kBurstLength; ++i) {
        if (!exchange.Query(ProbeCommand::ProgramCounter, 0, answer.data())) return kFailed;
    }
    return kPassed;
}

int TestReadShort(Driver& driver) {
    return Result(BenchExchange(driver).Query(ProbeCommand::Run, RunStep, driver.link.stepStatus.data()));
}

int TestReadLong(Driver& driver) { return Result(BenchExchange(driver).ReadBlocks(ProbeCommand::Code, 0x0000, 4)); }

}  // namespace zelkar

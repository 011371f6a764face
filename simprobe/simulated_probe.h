// One simulated Zelkar probe with its chip. The host writes a request and the
// probe carries it out at once; any answer reports wait in a queue for the
// host's later reads, so a read with nothing queued has nothing to wait for
// and reports a time-out at once.
//
// How a go runs the target (ProbeSettings::pace): by default nothing runs in
// the background and a go advances the target one slice per status poll (see
// run_control.h), deterministic for tests. RealTime runs it on the probe's
// own thread at the chip's clock (chip_clock.h), as a chip runs; Fastest on
// the same thread without pacing. Then polls only report, a breakpoint
// stops the chip at that instruction and a halt between two instructions.
//
// Choices where the link leaves the probe free:
// - Memory reads answer count / 64 reports (a count that is no multiple of 64
//   loses its remainder). See memory_spaces.h for addresses past a space.
// - WriteCode lands in code memory at the 16-bit address (XDATA writes travel
//   the same way, so they land there too); only the last data report's used
//   bytes are taken. Image blocks past the end of the chip's flash are
//   consumed and dropped. While data reports are expected every write is
//   taken as data, whatever it looks like.
// - The CRC query covers (lastPage + 1) * pageSize bytes from 0, cut at the
//   end of the flash.
// - Chip erase fills the flash (not the rest of the 64 KB code space) with
//   0xFF and needs no debug mode; neither does the image transfer.
// - Connect and reset stop a running target; reset also sets the PC to 0.
// - A step while the target runs is not carried out: the step status reads 1.
// - A run status query with the go sub-code lets the target run one slice;
//   with any other sub-code it reports the state as it is.
// - Requests of an unknown class, command or sub-code do nothing and get no
//   answer; IgnoredRequests() counts them.
// - Breakpoints: see hardware_breakpoints.h (a sixth one is refused).
//
// Thread safety: every entry point takes the probe's mutex. GetTarget() hands
// out the target without it: use it only while no other thread does I/O.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "simprobe/chip_clock.h"
#include "simprobe/chip_geometry.h"
#include "simprobe/fault_plan.h"
#include "simprobe/hardware_breakpoints.h"
#include "simprobe/host_first_mutex.h"
#include "simprobe/probe_protocol.h"
#include "simprobe/report_record.h"
#include "simprobe/run_control.h"
#include "simprobe/simulated_hid_device.h"
#include "simprobe/target.h"

namespace zelkar::sim {

inline constexpr uint16_t kProbeVendorId = 0x0F60;
inline constexpr uint16_t kProbeProductId = 0x4820;
inline constexpr uint16_t kProbeVersion = 0x0002;

inline HidDeviceIdentity DefaultProbeIdentity() {
    return {"sim:zelkar-probe-0", kProbeVendorId, kProbeProductId, kProbeVersion};
}

struct ProbeSettings {
    HidDeviceIdentity identity = DefaultProbeIdentity();
    uint16_t chipId = kChipId32K;
    unsigned instructionsPerPoll = 256;  // the slice a go runs per status poll (Pace::PerPoll)
    Pace pace = Pace::PerPoll;
    ChipClock clock = DefaultClockFor(kChipId32K);
    // Every report kept for Record() (tests); a host that runs for hours
    // (zelkar --sim) keeps none.
    bool recordLink = true;
};

// A probe for a person at a debugger (zelkar --sim): the chip runs in real
// time at its clock (oscillatorHz 0: the chip's usual crystal) and no report
// is kept, as a session may run for hours.
ProbeSettings InteractiveProbeSettings(uint16_t chipId, uint32_t oscillatorHz);

class SimulatedProbe : public SimulatedHidDevice {
public:
    // A null target gets a PlainMemoryTarget.
    explicit SimulatedProbe(ProbeSettings settings = {}, std::unique_ptr<Target> target = nullptr);
    ~SimulatedProbe() override;

    uint32_t Write(const uint8_t* report) override;
    int Read(uint8_t* report) override;

    // --- The chip -------------------------------------------------------------
    Target& GetTarget() { return *target_; }
    void SetChipId(uint16_t chipId);
    ChipGeometry Geometry() const;
    void SetInstructionsPerPoll(unsigned instructions);
    const ChipClock& Clock() const { return clock_; }
    // Machine cycles the chip has run, and the serial port's traffic.
    uint64_t ChipCycles() const;
    std::string TakeSerialOutput();
    void FeedSerialInput(std::string_view bytes);

    // --- What the probe went through ---------------------------------------
    bool Connected() const;
    unsigned ConnectCount() const;
    bool InDebugMode() const;
    unsigned EraseCount() const;
    bool Running() const;
    StopReason LastStop() const;
    std::vector<uint16_t> Breakpoints() const;  // in the order they were set
    unsigned RefusedBreakpoints() const;
    unsigned IgnoredRequests() const;
    std::size_t QueuedAnswers() const;
    bool AwaitingData() const;  // data reports of a WriteData request still due

    // --- The record of the link (empty unless recordLink) --------------------
    std::vector<RecordedReport> Record() const;
    std::vector<Report> WrittenReports() const;  // host to probe
    std::vector<Report> ReadReports() const;     // probe to host
    void ClearRecord();

    // --- Faults ---------------------------------------------------------------
    // Each fault strikes every exchange unless the faults are aimed (below).
    // 'after' lets that many writes (answer reports) through first, so a
    // fault can strike in the middle of a transfer or of a long answer.
    void FailNextWrites(unsigned count, uint32_t errorCode = kErrorGeneralFailure, unsigned after = 0);
    void FailNextReads(unsigned count);
    void DropAnswers(bool drop);
    // The next request that has answers gets them one read late: the first
    // read after it times out, a later read delivers them.
    void DelayNextAnswer();
    void ReportFalseRunStatus(unsigned answers, uint8_t status = 3);
    void CorruptCrcAnswers(unsigned answers, uint16_t xorMask = 0x5A5A);
    // The next 'reports' answer reports come out garbled (fault_plan.h):
    // emptied, noise, or lost (a short answer when 'after' lets the first
    // reports of a long answer through).
    void GarbleAnswers(unsigned reports, Garble how = Garble::Zeros, unsigned after = 0);
    // From now on the faults strike only requests of this class and command
    // (and parameter, when given), the data reports that follow them and
    // their answers; see FaultAim.
    void AimFaultsAt(RequestClass requestClass, ProbeCommand command, std::optional<uint16_t> parameter = {});
    // Every fault off and the aim gone; answers already queued stay queued.
    void ClearFaults();
    // How often a fault has struck (a write or read failed, an answer was
    // dropped, held back, falsified or garbled), so a test can tell that
    // its fault met the exchange it was aimed at.
    unsigned FaultsStruck() const;
    // Unplug() and SetHeldExclusively() come from SimulatedHidDevice.

private:
    struct QueuedAnswer {
        Report report;
        unsigned heldReads;
        bool aimed;  // the answer of a request the faults are aimed at
    };
    enum class DataKind { None, Code, Image };
    struct PendingData {
        DataKind kind = DataKind::None;
        uint32_t address = 0;    // where the next block goes
        uint32_t bytesLeft = 0;  // WriteCode: bytes still to take
        uint32_t reportsLeft = 0;
        bool aimed = false;  // data of a request the faults are aimed at
    };

    void TakeData(const Report& report);
    void Dispatch(const Request& request);
    void DoControl(const Request& request);
    void DoRun(uint16_t subCode);
    void DoBreakpoint(const Request& request);
    void DoWriteData(const Request& request);
    void DoQuery(const Request& request);
    void DoReadBlocks(const Request& request);
    void Answer(const Report& report);
    uint8_t RunStatus();
    uint16_t FlashCrc(uint16_t lastPage) const;
    void Ignore() { ++ignoredRequests_; }

    // The paced run: a thread of the probe's own runs the target in slices
    // while it runs (RealTime and Fastest).
    void PacedRunLoop();

    mutable HostFirstMutex mutex_;
    std::unique_ptr<Target> target_;
    Pace pace_;
    ChipClock clock_;
    const bool recordLink_;
    std::condition_variable_any runnerWake_;
    bool runnerQuit_ = false;
    std::thread runner_;
    uint16_t chipId_;
    unsigned instructionsPerPoll_;
    HardwareBreakpoints breakpoints_;
    RunControl run_;
    bool connected_ = false;
    unsigned connectCount_ = 0;
    bool debugMode_ = false;
    unsigned eraseCount_ = 0;
    unsigned ignoredRequests_ = 0;
    PendingData pending_;
    std::deque<QueuedAnswer> answers_;
    FaultPlan faults_;
    bool exchangeAimed_ = true;  // the request being carried out is one the faults strike
    unsigned faultsStruck_ = 0;
    std::vector<RecordedReport> record_;
};

}  // namespace zelkar::sim

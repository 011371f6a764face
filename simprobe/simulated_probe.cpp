// The probe's link side: report I/O, the answer queue, faults, the record
// and the state accessors. Carrying out requests is in probe_requests.cpp.
#include "simprobe/simulated_probe.h"

#include <algorithm>

#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {

// The chip's usual clock is taken whole and only its oscillator frequency is replaced, so the rest
// of the clock still fits the chip; 0 keeps the usual frequency too.
ProbeSettings InteractiveProbeSettings(uint16_t chipId, uint32_t oscillatorHz) {
    ProbeSettings settings;
    settings.chipId = chipId;
    settings.clock = DefaultClockFor(chipId);
    if (oscillatorHz != 0) settings.clock.oscillatorHz = oscillatorHz;
    settings.pace = Pace::RealTime;
    settings.recordLink = false;
    return settings;
}

// Only the identity is moved out of settings for the base class, so the initialisers after it can
// still read the other fields.
SimulatedProbe::SimulatedProbe(ProbeSettings settings, std::unique_ptr<Target> target)
    : SimulatedHidDevice(std::move(settings.identity)),
      target_(target ? std::move(target) : std::make_unique<PlainMemoryTarget>()),
      pace_(settings.pace),
      clock_(settings.clock),
      recordLink_(settings.recordLink),
      chipId_(settings.chipId),
      instructionsPerPoll_(settings.instructionsPerPoll) {
    // Done before the runner starts, so the target knows its flash size before anything can run
    // it.
    target_->SetFlashSize(GeometryFor(chipId_).flashSize);
    // Started in the body, when every member is built: the loop works on this object, and members
    // such as run_ and breakpoints_ are declared after runner_.
    if (pace_ != Pace::PerPoll) runner_ = std::thread([this] { PacedRunLoop(); });
}

// The quit flag is set under the mutex so that the change cannot fall between a waiter's check and
// its sleep. The join has to finish before the members go, and destroying a joinable thread would
// end the program. With Pace::PerPoll no thread was started and joinable() is false.
SimulatedProbe::~SimulatedProbe() {
    {
        std::lock_guard lock(mutex_);
        runnerQuit_ = true;
    }
    runnerWake_.notify_all();
    if (runner_.joinable()) runner_.join();
}

uint64_t SimulatedProbe::ChipCycles() const {
    std::lock_guard lock(mutex_);
    return target_->Cycles();
}

std::string SimulatedProbe::TakeSerialOutput() {
    std::lock_guard lock(mutex_);
    return target_->TakeSerialOutput();
}

void SimulatedProbe::FeedSerialInput(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    target_->FeedSerialInput(bytes);
}

// Takes one report either as data still due from an earlier request or as a new request, which is
// carried out before the call returns. Answers go into the queue for Read(), so 0 means only that
// the report was accepted.
uint32_t SimulatedProbe::Write(const uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    if (!Present()) return kErrorDeviceNotConnected;
    const Report report = ToReport(bytes);
    const bool data = pending_.reportsLeft > 0;
    // A data report inherits the aim of its request; decoding its bytes could match the aim by
    // chance.
    const bool aimed = data ? pending_.aimed : faults_.Aimed(DecodeRequest(report));
    // Only aimed writes use up the counters: with count 1 and after 2, two pass and the third
    // fails. The failed report is neither recorded nor consumed, so data reports due stay due.
    if (aimed && FaultPlan::TakeAfter(faults_.writesBeforeFailing, faults_.failingWrites)) {
        ++faultsStruck_;
        return faults_.writeErrorCode;
    }
    if (recordLink_) record_.push_back({Direction::HostToProbe, report});
    if (data) {
        TakeData(report);
        return 0;
    }
    // Set before Dispatch() because Answer() reads it for each report it queues.
    exchangeAimed_ = aimed;
    const std::size_t answersBefore = answers_.size();
    Dispatch(DecodeRequest(report));
    // answersBefore is the index of the first new answer: with 2 queued before and 3 added,
    // answers_[2] is held and the two behind it wait as well, since Read() looks only at the
    // front. A request that queues nothing leaves the delay armed for a later one.
    if (aimed && faults_.delayNextAnswer && answers_.size() > answersBefore) {
        answers_[answersBefore].heldReads = 1;
        faults_.delayNextAnswer = false;
        ++faultsStruck_;
    }
    return 0;
}

int SimulatedProbe::Read(uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    if (!Present()) return kReadFailed;
    // With an aim set, a read can fail only when an aimed answer is at the front; without one,
    // even a read on an empty queue uses up a failure. The answer stays queued, so a later read
    // can still get it.
    const bool aimedRead = !faults_.aim || (!answers_.empty() && answers_.front().aimed);
    if (aimedRead && FaultPlan::Take(faults_.failingReads)) {
        ++faultsStruck_;
        return kReadFailed;
    }
    if (answers_.empty()) return kReadTimedOut;
    QueuedAnswer& front = answers_.front();
    // With heldReads at 1, this read times out and the next one delivers the report.
    if (front.heldReads > 0) {
        --front.heldReads;
        return kReadTimedOut;
    }
    // Copies the whole report, so the caller's buffer must have room for all of it. The front is
    // popped last because the record still needs it.
    std::copy(front.report.begin(), front.report.end(), bytes);
    if (recordLink_) record_.push_back({Direction::ProbeToHost, front.report});
    answers_.pop_front();
    return kReadOk;
}

// Dropping is checked first, so a dropped answer does not use up the garbling counters.
void SimulatedProbe::Answer(const Report& report) {
    if (exchangeAimed_ && faults_.dropAnswers) {
        ++faultsStruck_;
        return;
    }
    Report answer = report;
    if (exchangeAimed_ && FaultPlan::TakeAfter(faults_.answersBeforeGarbling, faults_.garbledAnswers)) {
        ++faultsStruck_;
        switch (faults_.garble) {
            // Returning here skips the queue, yet the report still counts as garbled and as a
            // fault struck.
            case Garble::Lost: return;
            // Zeros and noise both start at index 1, leaving the first byte of the report as it
            // was.
            case Garble::Zeros: std::fill(answer.begin() + 1, answer.end(), uint8_t{0}); break;
            case Garble::Noise:
                for (std::size_t i = 1; i < answer.size(); ++i) answer[i] = faults_.NextNoise();
                break;
        }
    }
    // The aim is stored with the answer because exchangeAimed_ may belong to a later request by
    // the time this one is read.
    answers_.push_back({answer, 0, exchangeAimed_});
}

// The ID and the target's flash size change under one lock, so no other locked call sees one
// without the other.
void SimulatedProbe::SetChipId(uint16_t chipId) {
    std::lock_guard lock(mutex_);
    chipId_ = chipId;
    target_->SetFlashSize(GeometryFor(chipId_).flashSize);
}

ChipGeometry SimulatedProbe::Geometry() const {
    std::lock_guard lock(mutex_);
    return GeometryFor(chipId_);
}

void SimulatedProbe::SetInstructionsPerPoll(unsigned instructions) {
    std::lock_guard lock(mutex_);
    instructionsPerPoll_ = instructions;
}

bool SimulatedProbe::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

unsigned SimulatedProbe::ConnectCount() const {
    std::lock_guard lock(mutex_);
    return connectCount_;
}

bool SimulatedProbe::InDebugMode() const {
    std::lock_guard lock(mutex_);
    return debugMode_;
}

unsigned SimulatedProbe::EraseCount() const {
    std::lock_guard lock(mutex_);
    return eraseCount_;
}

bool SimulatedProbe::Running() const {
    std::lock_guard lock(mutex_);
    return run_.Running();
}

StopReason SimulatedProbe::LastStop() const {
    std::lock_guard lock(mutex_);
    return run_.LastStop();
}

std::vector<uint16_t> SimulatedProbe::Breakpoints() const {
    std::lock_guard lock(mutex_);
    return breakpoints_.Addresses();
}

unsigned SimulatedProbe::RefusedBreakpoints() const {
    std::lock_guard lock(mutex_);
    return breakpoints_.RefusedCount();
}

unsigned SimulatedProbe::IgnoredRequests() const {
    std::lock_guard lock(mutex_);
    return ignoredRequests_;
}

std::size_t SimulatedProbe::QueuedAnswers() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

bool SimulatedProbe::AwaitingData() const {
    std::lock_guard lock(mutex_);
    return pending_.reportsLeft > 0;
}

std::vector<RecordedReport> SimulatedProbe::Record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

// Takes no lock itself: Record() locks and returns a copy, and the filtering works on that copy.
std::vector<Report> SimulatedProbe::WrittenReports() const {
    return ReportsInDirection(Record(), Direction::HostToProbe);
}

std::vector<Report> SimulatedProbe::ReadReports() const { return ReportsInDirection(Record(), Direction::ProbeToHost); }

void SimulatedProbe::ClearRecord() {
    std::lock_guard lock(mutex_);
    record_.clear();
}

// Sets the counters rather than adding to them: a call with 2 after a call with 3 leaves 2
// failures to come.
void SimulatedProbe::FailNextWrites(unsigned count, uint32_t errorCode, unsigned after) {
    std::lock_guard lock(mutex_);
    faults_.failingWrites = count;
    faults_.writesBeforeFailing = after;
    faults_.writeErrorCode = errorCode;
}

void SimulatedProbe::FailNextReads(unsigned count) {
    std::lock_guard lock(mutex_);
    faults_.failingReads = count;
}

// A switch, not a count: it stays on until it is turned off here or by ClearFaults().
void SimulatedProbe::DropAnswers(bool drop) {
    std::lock_guard lock(mutex_);
    faults_.dropAnswers = drop;
}

void SimulatedProbe::DelayNextAnswer() {
    std::lock_guard lock(mutex_);
    faults_.delayNextAnswer = true;
}

void SimulatedProbe::ReportFalseRunStatus(unsigned answers, uint8_t status) {
    std::lock_guard lock(mutex_);
    faults_.falseStatusAnswers = answers;
    faults_.falseRunStatus = status;
}

void SimulatedProbe::CorruptCrcAnswers(unsigned answers, uint16_t xorMask) {
    std::lock_guard lock(mutex_);
    faults_.corruptCrcAnswers = answers;
    faults_.crcCorruption = xorMask;
}

// With 1 report, Garble::Lost and after 2, an answer of four reports arrives as its first, second
// and fourth.
void SimulatedProbe::GarbleAnswers(unsigned reports, Garble how, unsigned after) {
    std::lock_guard lock(mutex_);
    faults_.garbledAnswers = reports;
    faults_.answersBeforeGarbling = after;
    faults_.garble = how;
}

// Data reports already due keep the aim held in pending_; a new aim counts from the next request.
void SimulatedProbe::AimFaultsAt(RequestClass requestClass, ProbeCommand command, std::optional<uint16_t> parameter) {
    std::lock_guard lock(mutex_);
    faults_.aim = FaultAim{static_cast<uint8_t>(requestClass), static_cast<uint8_t>(command), parameter};
}

// faultsStruck_ is outside the plan and keeps its count, and an answer already held back still
// waits out its read.
void SimulatedProbe::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_ = FaultPlan{};
}

unsigned SimulatedProbe::FaultsStruck() const {
    std::lock_guard lock(mutex_);
    return faultsStruck_;
}

}  // namespace zelkar::sim

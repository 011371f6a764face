// The probe's link side: report I/O, the answer queue, faults, the record
// and the state accessors. Carrying out requests is in probe_requests.cpp.
#include "simprobe/simulated_probe.h"

#include <algorithm>

#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {

SimulatedProbe::SimulatedProbe(ProbeSettings settings, std::unique_ptr<Target> target)
    : SimulatedHidDevice(std::move(settings.identity)),
      target_(target ? std::move(target) : std::make_unique<PlainMemoryTarget>()),
      pace_(settings.pace),
      clock_(settings.clock),
      chipId_(settings.chipId),
      instructionsPerPoll_(settings.instructionsPerPoll) {
    target_->SetFlashSize(GeometryFor(chipId_).flashSize);
    if (pace_ != Pace::PerPoll) runner_ = std::thread([this] { PacedRunLoop(); });
}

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

uint32_t SimulatedProbe::Write(const uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    if (!Present()) return kErrorDeviceNotConnected;
    if (FaultPlan::Take(faults_.failingWrites)) return faults_.writeErrorCode;
    const Report report = ToReport(bytes);
    record_.push_back({Direction::HostToProbe, report});
    if (pending_.reportsLeft > 0) {
        TakeData(report);
        return 0;
    }
    const std::size_t answersBefore = answers_.size();
    Dispatch(DecodeRequest(report));
    if (faults_.delayNextAnswer && answers_.size() > answersBefore) {
        answers_[answersBefore].heldReads = 1;
        faults_.delayNextAnswer = false;
    }
    return 0;
}

int SimulatedProbe::Read(uint8_t* bytes) {
    std::lock_guard lock(mutex_);
    if (!Present()) return kReadFailed;
    if (FaultPlan::Take(faults_.failingReads)) return kReadFailed;
    if (answers_.empty()) return kReadTimedOut;
    QueuedAnswer& front = answers_.front();
    if (front.heldReads > 0) {
        --front.heldReads;
        return kReadTimedOut;
    }
    std::copy(front.report.begin(), front.report.end(), bytes);
    record_.push_back({Direction::ProbeToHost, front.report});
    answers_.pop_front();
    return kReadOk;
}

void SimulatedProbe::Answer(const Report& report) {
    if (faults_.dropAnswers) return;
    answers_.push_back({report, 0});
}

uint16_t SimulatedProbe::ChipId() const {
    std::lock_guard lock(mutex_);
    return chipId_;
}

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

std::vector<Report> SimulatedProbe::WrittenReports() const {
    return ReportsInDirection(Record(), Direction::HostToProbe);
}

std::vector<Report> SimulatedProbe::ReadReports() const {
    return ReportsInDirection(Record(), Direction::ProbeToHost);
}

void SimulatedProbe::ClearRecord() {
    std::lock_guard lock(mutex_);
    record_.clear();
}

void SimulatedProbe::FailNextWrites(unsigned count, uint32_t errorCode) {
    std::lock_guard lock(mutex_);
    faults_.failingWrites = count;
    faults_.writeErrorCode = errorCode;
}

void SimulatedProbe::FailNextReads(unsigned count) {
    std::lock_guard lock(mutex_);
    faults_.failingReads = count;
}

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

}  // namespace zelkar::sim

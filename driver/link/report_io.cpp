// Report framing: the request header, answers, multi-report answers and data
// reports, each transfer bounded in time.
#include <cstring>
#include <string>

#include "driver/link/probe_link.h"

namespace zelkar {

namespace {
// After a read gave up or failed, its answer may still come (or still wait
// to be read): everything the probe sends is thrown away until the line has
// been quiet this long (read in steps of kDrainStepMs), so that an answer up
// to that late is not taken for the next request's. At most
// kMaxDrainedReports are thrown away.
constexpr unsigned kDrainQuietMs = 1600;
constexpr unsigned kDrainStepMs = 100;
constexpr int kMaxDrainedReports = 64;
}  // namespace

void ProbeLink::DrainLateAnswers() {
    if (!answerMayArriveLate_) return;
    answerMayArriveLate_ = false;
    HidReport stale;
    unsigned quietMs = 0;
    for (int drained = 0; quietMs < kDrainQuietMs && drained < kMaxDrainedReports;) {
        const IoStatus status = platform_.hidRead(deviceHandle, stale.data(), kDrainStepMs);
        if (status.ok()) {
            ++drained;
            quietMs = 0;
        } else if (status.timedOut) {
            quietMs += kDrainStepMs;
        } else {
            break;  // the device failed: nothing more will come
        }
    }
}

bool ProbeLink::WriteReport(const std::uint8_t* report) {
    const IoStatus status = platform_.hidWrite(deviceHandle, report, kReportTimeoutMs);
    lastError = status.error;
    if (status.timedOut) appendErrorLog("HID write timed out\r\n");
    return status.ok();
}

// A probe gone from the bus forgets what it was owed; one that is still
// there gets every owed report before anything else.
bool ProbeLink::SendOwedData() {
    HidReport data{};
    while (!owedData_.empty()) {
        std::memcpy(data.data() + 1, owedData_.data(), 64);
        if (!WriteReport(data.data())) {
            if (lastError == kDeviceNotConnected) owedData_.clear();
            return false;
        }
        owedData_.erase(owedData_.begin(), owedData_.begin() + 64);
    }
    return true;
}

bool ProbeLink::sendRequest(RequestClass requestClass, ProbeCommand command, std::uint16_t parameter,
                            std::uint16_t count) {
    DrainLateAnswers();
    if (!SendOwedData()) return false;
    requestReport[1] = 0x00;
    requestReport[2] = static_cast<std::uint8_t>(requestClass);
    requestReport[3] = static_cast<std::uint8_t>(command);
    requestReport[4] = 0x00;
    requestReport[5] = static_cast<std::uint8_t>(parameter & 0xFF);
    requestReport[6] = static_cast<std::uint8_t>(parameter >> 8);
    requestReport[7] = static_cast<std::uint8_t>(count & 0xFF);
    requestReport[8] = static_cast<std::uint8_t>(count >> 8);
    return WriteReport(requestReport.data());
}

bool ProbeLink::readAnswer(std::uint8_t* destination) {
    const IoStatus status = platform_.hidRead(deviceHandle, destination, kReportTimeoutMs);
    lastError = status.error;
    // A read that failed did not take the answer: it may still be there.
    if (!status.ok()) answerMayArriveLate_ = true;
    if (status.timedOut) appendErrorLog("HID read timed out\r\n");
    return status.ok();
}

bool ProbeLink::readAnswerBlocks(unsigned blocks) {
    HidReport scratch;
    for (unsigned k = 0; k < blocks && k < 4; ++k) {
        if (!readAnswer(scratch.data())) return false;
        std::memcpy(receiveBuffer.data() + std::size_t{64} * k, scratch.data() + 1, 64);
    }
    return true;
}

// The probe takes every report as data until it has the count it was told,
// so one that could not be written (it never reached the probe) is written
// once more: else the next request would be taken for data. When the second
// try fails too, the rest of the data is owed to the probe and goes out
// before the next request. The transfer still counts as failed, with the
// first failure's error code.
bool ProbeLink::sendDataBlocks(const std::uint8_t* source, unsigned blocks) {
    HidReport data{};
    bool failed = false;
    std::uint32_t firstError = 0;
    for (unsigned k = 0; k < blocks; ++k) {
        std::memcpy(data.data() + 1, source + std::size_t{64} * k, 64);
        if (WriteReport(data.data())) continue;
        if (!failed) firstError = lastError;
        failed = true;
        const bool again = WriteReport(data.data());
        if (!again) {
            owedData_.assign(source + std::size_t{64} * k, source + std::size_t{64} * blocks);
            appendErrorLog("Data reports owed to the probe: " + std::to_string(blocks - k) + " of " +
                           std::to_string(blocks) + ", sent before the next request\r\n");
            if (lastError == kDeviceNotConnected) owedData_.clear();
        }
        lastError = firstError;
        if (!again) return false;
    }
    return !failed;
}

}  // namespace zelkar

// Report framing: the request header, answers, multi-report answers and data
// reports, each transfer bounded in time.
#include <cstring>

#include "driver/link/probe_link.h"

namespace zelkar {

namespace {
// How long a late answer may still be on its way when the next exchange
// starts, and how many stale reports are thrown away at most.
constexpr unsigned kDrainWaitMs = 20;
constexpr int kMaxDrainedReports = 64;
}  // namespace

void ProbeLink::DrainLateAnswers() {
    if (!answerMayArriveLate_) return;
    answerMayArriveLate_ = false;
    HidReport stale;
    for (int i = 0; i < kMaxDrainedReports; ++i) {
        if (!platform_.hidRead(deviceHandle, stale.data(), kDrainWaitMs).ok()) break;
    }
}

bool ProbeLink::WriteReport(const std::uint8_t* report) {
    const IoStatus status = platform_.hidWrite(deviceHandle, report, kReportTimeoutMs);
    lastError = status.error;
    if (status.timedOut) appendErrorLog("HID write timed out\r\n");
    return status.ok();
}

bool ProbeLink::sendRequest(RequestClass requestClass, ProbeCommand command, std::uint16_t parameter,
                            std::uint16_t count) {
    DrainLateAnswers();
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
    if (status.timedOut) {
        answerMayArriveLate_ = true;
        appendErrorLog("HID read timed out\r\n");
    }
    return status.ok();
}

bool ProbeLink::readAnswerBlocks(unsigned blocks) {
    HidReport scratch;
    for (unsigned k = 0; k < blocks && k < 4; ++k) {
        if (!readAnswer(scratch.data())) return false;
        std::memcpy(receiveBuffer.data() + 64 * k, scratch.data() + 1, 64);
    }
    return true;
}

bool ProbeLink::sendDataBlocks(const std::uint8_t* source, unsigned blocks) {
    HidReport data{};
    for (unsigned k = 0; k < blocks; ++k) {
        std::memcpy(data.data() + 1, source + 64 * k, 64);
        if (!WriteReport(data.data())) return false;
    }
    return true;
}

}  // namespace zelkar

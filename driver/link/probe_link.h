// The probe link: finding and opening the HID probe, the one request report
// every command is written from, answer and data reports, the lock that
// serialises exchanges between the host's threads, and the error log.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/link/wire_protocol.h"
#include "platform/platform.h"

namespace zelkar {

// A probe that stops answering must not freeze the IDE: every report read or
// written gives up after this long and fails like any other I/O failure.
constexpr unsigned kReportTimeoutMs = 2000;
constexpr unsigned kLinkLockTimeoutMs = 1000;

class ProbeLink {
public:
    explicit ProbeLink(Platform& platform) : platform_(platform) {}

    // Match settings; the Target Settings dialog may overwrite the first three.
    std::int32_t vendorId = 0x0F60;
    std::int32_t productId = 0x4820;
    std::int32_t versionA = 0x0002;
    std::int32_t versionB = 0x0003;

    DeviceHandle deviceHandle = kClosedDevice;
    MutexHandle linkMutex = kNoMutex;
    HidReport requestReport{};
    std::array<std::uint8_t, 256> receiveBuffer{};
    HidReport stepStatus{};

    // The platform error code of the last failed transfer ("lastError").
    std::uint32_t lastError = 0;

    bool DeviceOpen() const { return deviceHandle != kClosedDevice; }

    // 0 opened, 1 no match or the match would not open, -1 out of memory.
    int openHidDevice();
    void closeHidDevice();
    void CreateLinkMutex();
    void CloseLinkMutex();

    bool acquireLink();
    void releaseLink();

    bool sendRequest(RequestClass requestClass, ProbeCommand command, std::uint16_t parameter, std::uint16_t count);
    bool readAnswer(std::uint8_t* destination);
    bool readAnswerBlocks(unsigned blocks);
    bool sendDataBlocks(const std::uint8_t* source, unsigned blocks);
    // Writes one report that is not the request report (connect greeting uses
    // the request report; data reports use this).
    bool WriteReport(const std::uint8_t* report);

    void appendErrorLog(const std::string& text);
    // The wait between a running target's status polls.
    void SleepMs(unsigned milliseconds) { platform_.sleepMs(milliseconds); }

private:
    bool Matches(const HidAttributes& attributes) const;
    void DrainLateAnswers();
    bool SendOwedData();

    Platform& platform_;
    // Set when a read gave up or failed: the probe may still deliver that
    // answer, and it must not be taken for the answer to the next request.
    std::atomic<bool> answerMayArriveLate_{false};
    // The data of a transfer whose report could not be written twice: the
    // probe takes every report as data until it has them, so they go out
    // before the next request (also of the next session on the same probe).
    std::vector<std::uint8_t> owedData_;
};

// The link lock for one exchange (or a few that belong together). Outside a
// session there is no lock and nothing else can be using the link (a
// download, the settings dialog's probe): the exchange goes ahead unlocked.
// The lock is recursive, so an operation may call another that locks too.
class LinkGuard {
public:
    explicit LinkGuard(ProbeLink& link)
        : link_(link),
          locked_(link.linkMutex != kNoMutex && link.acquireLink()),
          held_(locked_ || link.linkMutex == kNoMutex) {}
    ~LinkGuard() {
        if (locked_) link_.releaseLink();
    }
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;
    // False when the lock could not be had within kLinkLockTimeoutMs.
    bool Held() const { return held_; }

private:
    ProbeLink& link_;
    bool locked_;
    bool held_;
};

}  // namespace zelkar

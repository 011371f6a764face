// The IDE's flash download: kInitPrepareDownload prepares (debug mode,
// identify, erase), kInitRunDownload programs and verifies from the IDE's image records.
#pragma once

#include <cstdint>

#include <zelkar/ide_records.h>
#include "driver/config/driver_options.h"
#include "driver/link/host_channel.h"
#include "driver/link/probe_commands.h"

namespace zelkar {

class FlashDownload {
public:
    // The options are read as the settings hold them when a download runs.
    FlashDownload(ProbeCommands& probe, HostChannel& host, CodeImage& image, const DriverOptions& options)
        : probe_(probe), host_(host), image_(image), options_(options) {}

    std::uint32_t PrepareDownload();  // 0 ready, 1 failed
    std::uint32_t RunDownload();      // 0 success, 1 failure

private:
    int ProgramStep(bool& programmed);
    int VerifyStep(bool programmed);
    // Says which record lies outside the identified chip's flash or has no
    // data: true then.
    bool RefuseRecordOutsideFlash();
    // The first record lying (partly) outside the flash or without data, or null.
    const ImageRecord* RecordOutsideFlash(std::uint32_t flashSize);
    const ImageRecord* NextRecord(const ImageRecord* previous);
    void Progress(std::int32_t job, std::int32_t percent);
    void StartProgress(const char* label);
    void RecordDone(std::uint32_t done, const ImageRecord& record);

    ProbeCommands& probe_;
    HostChannel& host_;
    CodeImage& image_;
    const DriverOptions& options_;
    ProgressRecord progress_{kProgressStart, 0, 0, 100, nullptr};
};

}  // namespace zelkar

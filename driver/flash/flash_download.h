// The IDE's flash download: kInitPrepareDownload prepares (debug mode,
// identify, erase), kInitRunDownload programs and verifies from the IDE's
// image records.
#pragma once

#include <cstdint>

#include <zelkar/ide_records.h>

namespace zelkar {

class Driver;

class FlashDownload {
public:
    explicit FlashDownload(Driver& driver) : driver_(driver) {}

    std::uint32_t PrepareDownload();  // 0 ready, 1 failed
    std::uint32_t RunDownload();      // 0 success, 1 failure

private:
    int ProgramStep(bool& programmed);
    int VerifyStep(bool programmed);
    // The first record lying (partly) outside the flash, or null.
    const ImageRecord* RecordOutsideFlash(std::uint32_t flashSize);
    const ImageRecord* NextRecord(const ImageRecord* previous);
    void Progress(std::int32_t job, std::int32_t percent);
    void StartProgress(const char* label);
    void RecordDone(std::uint32_t done, const ImageRecord& record);

    Driver& driver_;
    ProgressRecord progress_{kProgressStart, 0, 0, 100, nullptr};
};

}  // namespace zelkar

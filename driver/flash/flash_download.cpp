#include "driver/flash/flash_download.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelkar {

// The image is checked against the identified chip before the erase: an
// image the download would refuse must not cost the user the program the
// chip holds.
std::uint32_t FlashDownload::PrepareDownload() {
    if (probe_.EnterDebugMode() != ProbeResult::Done) return 1;
    const ProbeResult identified = probe_.IdentifyChip();
    if (identified != ProbeResult::Done) return StatusWord(identified);
    if ((options_.optionBits & OPT_PROGRAM) != 0 && RefuseRecordOutsideFlash()) {
        probe_.LeaveDebugMode();
        return 1;
    }
    if ((options_.optionBits & OPT_ERASE) == 0) return 0;
    return StatusWord(probe_.EraseChip());
}

std::uint32_t FlashDownload::RunDownload() {
    const std::int32_t bits = options_.optionBits;
    // With every step off nothing would happen; saying "done" would be false.
    if ((bits & OPT_FLASH_MASK) == 0) {
        host_.Print("Nothing to do. All Download Functions are now disabled.\n");
        probe_.LeaveDebugMode();
        return 1;
    }
    int result = 0;
    bool programmed = false;
    if (bits & OPT_PROGRAM) result = ProgramStep(programmed);
    if ((bits & OPT_VERIFY) && result == 0) result = VerifyStep(programmed);
    Progress(kProgressEnd, progress_.percent);
    probe_.LeaveDebugMode();
    return static_cast<std::uint32_t>(result);
}

// The records are copied into the code image, then the image is sent once
// and its CRC compared: "Flash Write Done" is said only after that.
int FlashDownload::ProgramStep(bool& programmed) {
    ProbeCommands& probe = probe_;
    // Checked again: the host may hand over other records than it had at
    // the preparation, or come without one.
    if (RefuseRecordOutsideFlash()) return 1;
    StartProgress("Loading...");
    std::uint32_t done = 0;
    for (const ImageRecord* record = NextRecord(nullptr); record->length != 0; record = NextRecord(record)) {
        const std::uint32_t offset = record->address & kOffsetMask;
        std::memcpy(image_.data() + offset, record->data, record->length);
        probe.NoteRecord(offset, record->length);
        done += record->length;
        RecordDone(done, *record);
    }
    Progress(kProgressPercent, 100);
    ProbeResult sent = ProbeResult::Done;
    if (done > 0 || probe.verify.imageEnd > 0) {
        sent = probe.TransferImage();
    }
    int result = 0;
    if (sent == ProbeResult::Done) {
        programmed = true;
        host_.Print("Flash Write Done: %d bytes programmed.\n", static_cast<int>(done));
    } else {
        // The image went over but the flash does not hold it: with verify on
        // that is a verify failure; a transfer that did not go is a write one.
        const bool verifyFailed = sent == ProbeResult::ImageDiffers && (options_.optionBits & OPT_VERIFY) != 0;
        host_.Print(
            verifyFailed ? "*** Error: Flash Verify Failed at %04X\n" : "*** Error: Flash Write Failed at %04X\n",
            static_cast<unsigned>(probe.verify.highestStart));
        result = 1;
    }
    Progress(kProgressEnd, progress_.percent);
    return result;
}

// The program step has already compared the probe's CRC over the whole image
// with the image's own; without it there is nothing to compare against, and
// the verify step says so instead of claiming a verification.
int FlashDownload::VerifyStep(bool programmed) {
    StartProgress("Verifying...");
    std::uint32_t done = 0;
    for (const ImageRecord* record = NextRecord(nullptr); record->length != 0; record = NextRecord(record)) {
        done += record->length;
        RecordDone(done, *record);
    }
    Progress(kProgressPercent, 100);
    if (programmed) {
        host_.Print("Flash Verify Done: %d bytes verified.\n", static_cast<int>(done));
    } else {
        host_.Print("Flash Verify: nothing verified, %d bytes were not programmed in this download.\n",
                    static_cast<int>(done));
    }
    return 0;
}

bool FlashDownload::RefuseRecordOutsideFlash() {
    const std::uint32_t flashSize = probe_.FlashSize();
    const ImageRecord* outside = RecordOutsideFlash(flashSize);
    if (outside == nullptr) return false;
    char text[96];
    const auto at = static_cast<unsigned>(outside->address & kOffsetMask);
    const auto length = static_cast<unsigned>(outside->length);
    if (outside->data == nullptr) {
        std::snprintf(text, sizeof text, "Record at %04X (%u bytes) holds no data", at, length);
    } else {
        std::snprintf(text, sizeof text, "Record at %04X (%u bytes) lies outside the %u-byte flash", at, length,
                      static_cast<unsigned>(flashSize));
    }
    host_.Print("*** Error: %s\n", text);
    return true;
}

const ImageRecord* FlashDownload::RecordOutsideFlash(std::uint32_t flashSize) {
    for (const ImageRecord* record = NextRecord(nullptr); record->length != 0; record = NextRecord(record)) {
        const std::uint64_t end = std::uint64_t{record->address & kOffsetMask} + record->length;
        if (end > flashSize || end > kCodeImageSize || record->data == nullptr) return record;
    }
    return nullptr;
}

const ImageRecord* FlashDownload::NextRecord(const ImageRecord* previous) {
    static const ImageRecord kEnd{0, 0, nullptr, 0};
    const auto* next = reinterpret_cast<const ImageRecord*>(
        host_.CallHost(kCallbackNextImageRecord, const_cast<ImageRecord*>(previous)));
    return next != nullptr ? next : &kEnd;  // a host without records ends the walk
}

void FlashDownload::Progress(std::int32_t job, std::int32_t percent) {
    progress_.job = job;
    progress_.percent = percent;
    host_.CallHost(kCallbackProgress, &progress_);
}

void FlashDownload::StartProgress(const char* label) {
    progress_ = ProgressRecord{kProgressStart, 0, 0, 100, label};
    host_.CallHost(kCallbackProgress, &progress_);
}

// A whole-image length of 0 gives no percentage: progress stays where it is
// until the records are done and 100 is reported.
void FlashDownload::RecordDone(std::uint32_t done, const ImageRecord& record) {
    std::int32_t percent = progress_.percent;
    if (record.wholeLength != 0) {
        percent =
            static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t{done} * 100 / record.wholeLength, 100));
    }
    Progress(kProgressPercent, percent);
}

}  // namespace zelkar

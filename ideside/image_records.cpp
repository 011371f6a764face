/*
 * Turns Intel HEX input into records that point at its bytes, to be walked with Next. Both loaders
 * go through BuildImage, which checks the addresses, merges the data into runs and fills local
 * vectors. The members are replaced only once it succeeds, so a failed load keeps the earlier
 * image. The records point into bytes_, so the two must change together.
 */
#include "ideside/image_records.h"

#include <cstdio>

#include "hexfile/intel_hex.h"

namespace zelkar::ide {
namespace {

constexpr std::uint64_t kOffsetLimit = std::uint64_t{kOffsetMask} + 1;

// The runs of a HEX file as the IDE hands them over. `prefix` starts a
// message about a record ("PATH: " for a file).
bool BuildImage(const hexfile::HexReadResult& read, const std::string& prefix,
                std::vector<std::vector<std::uint8_t>>& bytes, std::vector<ImageRecord>& records, std::string* error) {
    if (!read.ok) {
        if (error != nullptr) *error = read.error;
        return false;
    }
    for (const hexfile::HexRecord& r : read.image.records) {
        // Added in 64 bits so the sum cannot wrap. Data may end right at the limit: with a 24-bit
        // offset, one byte at 0xFFFFFF passes and two fail.
        if (r.address + std::uint64_t{r.data.size()} > kOffsetLimit) {
            if (error != nullptr) {
                char what[96];
                std::snprintf(what, sizeof what, "data at 0x%X-0x%X is past the 24-bit CODE offset",
                              static_cast<unsigned>(r.address), static_cast<unsigned>(r.address + r.data.size() - 1));
                *error = prefix + "line " + std::to_string(r.line) + ": " + what;
            }
            return false;
        }
    }
    std::vector<hexfile::HexRecord> runs = hexfile::MergeRuns(read.image);
    std::uint32_t whole = 0;
    // Summed before the records are built, as each carries the total: runs of 16 and 4 bytes both
    // get 20.
    for (const hexfile::HexRecord& run : runs) whole += static_cast<std::uint32_t>(run.data.size());
    bytes.clear();
    bytes.reserve(runs.size());
    records.clear();
    for (hexfile::HexRecord& run : runs) {
        bytes.push_back(std::move(run.data));
        // The size comes from the stored vector because run.data has just been moved from.
        records.push_back({SpaceAddress(kSpaceCode, run.address), static_cast<std::uint32_t>(bytes.back().size()),
                           bytes.back().data(), whole});
    }
    return true;
}

}  // namespace

bool ImageRecords::LoadHexFile(const std::string& path, std::string* error) {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImageRecord> records;
    if (!BuildImage(hexfile::ReadIntelHexFile(path), path + ": ", bytes, records, error)) return false;
    records_ = std::move(records);
    // Moving the outer vector hands over its storage, so the data pointers in the records stay
    // valid.
    bytes_ = std::move(bytes);
    return true;
}

bool ImageRecords::LoadHexText(std::string_view text, std::string* error) {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<ImageRecord> records;
    if (!BuildImage(hexfile::ParseIntelHex(text), "", bytes, records, error)) return false;
    records_ = std::move(records);
    bytes_ = std::move(bytes);
    return true;
}

// Finds `previous` by address, not by content, so it must be a pointer returned from here since
// the last load. The last record, an empty list and an unknown pointer all lead to end_, never to
// null.
const ImageRecord* ImageRecords::Next(const ImageRecord* previous) const {
    if (previous == nullptr) return records_.empty() ? &end_ : &records_.front();
    for (std::size_t i = 0; i + 1 < records_.size(); ++i) {
        if (&records_[i] == previous) return &records_[i + 1];
    }
    return &end_;
}

}  // namespace zelkar::ide

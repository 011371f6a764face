// The image the IDE downloads: records served one after another through the
// callback's kCallbackNextImageRecord, ended by a record of length 0.
#pragma once

#include <zelkar/ide_records.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::ide {

class ImageRecords {
public:
    // Records of the caller's, pointing into bytes the caller keeps.
    void Set(std::vector<ImageRecord> records) {
        records_ = std::move(records);
        bytes_.clear();
    }
    // The records the IDE builds from a HEX file: one per contiguous run, in
    // address order, at CODE addresses, each carrying the image's total byte
    // count; the bytes are kept here. False, with the reason in *error and the
    // image left as it was, when the file is unreadable, broken, or holds data
    // past the 24-bit offset.
    bool LoadHexFile(const std::string& path, std::string* error = nullptr);
    bool LoadHexText(std::string_view text, std::string* error = nullptr);

    // The record after `previous` (the first for null); never null: past the
    // last comes one of length 0.
    const ImageRecord* Next(const ImageRecord* previous) const;

private:
    std::vector<ImageRecord> records_;
    std::vector<std::vector<std::uint8_t>> bytes_;  // what records_ points into after a HEX load
    ImageRecord end_{};
};

}  // namespace zelkar::ide

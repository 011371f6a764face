// The Intel HEX reader and the merge of its records into runs.
//
// The input is read twice:
// - as the text of a HEX file: a read that succeeds gives records that are
//   non-empty, below 4 GB and in line order, each from a line that starts a
//   record; a read that fails gives no records and names a line of the text;
// - as a list of records (address, length, bytes) that a writer here turns
//   into HEX text: reading that text gives the same records back.
// The merged runs of every image read are checked against a byte map filled
// by writing the records in file order: runs in address order, apart from
// each other (records that touch are joined), covering exactly the bytes of
// the records, later records winning, each run named after the line of its
// lowest-addressed record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hexfile/intel_hex.h"

namespace {

using zelkar::hexfile::HexImage;
using zelkar::hexfile::HexReadResult;
using zelkar::hexfile::HexRecord;

[[noreturn]] void Fail(const char* what, unsigned long long detail = 0) {
    std::fprintf(stderr, "intel_hex_fuzzer: %s (0x%llX)\n", what, detail);
    std::abort();
}

void CheckMergeRuns(const HexImage& image) {
    const std::vector<HexRecord> runs = zelkar::hexfile::MergeRuns(image);
    std::uint64_t previousEnd = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::uint64_t start = runs[r].address;
        const std::uint64_t end = start + runs[r].data.size();
        if (runs[r].data.empty()) Fail("an empty run", start);
        if (end > (std::uint64_t{1} << 32)) Fail("a run past 4 GB", start);
        // Touching runs would have been joined: at least one byte lies between.
        if (r > 0 && start <= previousEnd) Fail("runs out of order, overlapping or touching", start);
        previousEnd = end;
    }

    // Memory as writing the records in file order leaves it, run by run:
    // every record lies wholly inside one run, every byte of a run was
    // written, and holds what the last record over it wrote.
    std::vector<std::vector<std::uint8_t>> expected(runs.size());
    std::vector<std::vector<bool>> filled(runs.size());
    std::vector<std::size_t> firstLine(runs.size(), 0);  // of the first record starting where the run starts
    for (std::size_t r = 0; r < runs.size(); ++r) {
        expected[r].resize(runs[r].data.size());
        filled[r].resize(runs[r].data.size());
    }
    for (const HexRecord& record : image.records) {
        if (record.data.empty()) continue;
        const auto after =
            std::upper_bound(runs.begin(), runs.end(), record.address,
                             [](std::uint32_t address, const HexRecord& run) { return address < run.address; });
        if (after == runs.begin()) Fail("a record lies before every run", record.address);
        const std::size_t r = static_cast<std::size_t>(after - runs.begin()) - 1;
        const std::uint64_t at = record.address - runs[r].address;
        if (at + record.data.size() > runs[r].data.size()) Fail("a record is not inside one run", record.address);
        std::copy(record.data.begin(), record.data.end(), expected[r].begin() + static_cast<std::ptrdiff_t>(at));
        std::fill_n(filled[r].begin() + static_cast<std::ptrdiff_t>(at), record.data.size(), true);
        if (at == 0 && firstLine[r] == 0) firstLine[r] = record.line;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto hole = std::find(filled[r].begin(), filled[r].end(), false);
        if (hole != filled[r].end())
            Fail("a run covers a byte no record holds", runs[r].address + (hole - filled[r].begin()));
        if (expected[r] != runs[r].data) Fail("a run holds a byte the last record did not write", runs[r].address);
        if (runs[r].line != firstLine[r]) Fail("a run is not named after its lowest-addressed record", runs[r].address);
    }
}

// The lines of the text as the reader splits them (at LF), 1-based.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        lines.push_back(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    }
    return lines;
}

void CheckTextRead(std::string_view text) {
    const HexReadResult read = zelkar::hexfile::ParseIntelHex(text);
    const std::vector<std::string_view> lines = Lines(text);
    if (!read.ok) {
        if (!read.image.records.empty()) Fail("a failed read hands back records", read.image.records.size());
        unsigned long line = 0;
        if (std::sscanf(read.error.c_str(), "line %lu: ", &line) != 1 || read.error.find(": ") == std::string::npos) {
            Fail("an error that names no line");
        }
        if (line == 0 || line > std::max<std::size_t>(lines.size(), 1))
            Fail("an error names a line the text lacks", line);
        return;
    }
    if (!read.error.empty()) Fail("a good read carries an error text");
    std::size_t previousLine = 0;
    for (const HexRecord& record : read.image.records) {
        if (record.data.empty()) Fail("an empty record", record.address);
        if (record.data.size() > 255) Fail("a record longer than a length byte allows", record.data.size());
        if (std::uint64_t{record.address} + record.data.size() > (std::uint64_t{1} << 32))
            Fail("a record past 4 GB", record.address);
        if (record.line <= previousLine) Fail("records out of line order", record.line);
        previousLine = record.line;
        if (record.line > lines.size()) Fail("a record from a line the text lacks", record.line);
        const std::string_view line = lines[record.line - 1];
        if (line.empty() || line[0] != ':') Fail("a record from a line that starts no record", record.line);
    }
    CheckMergeRuns(read.image);
}

// --- Records to HEX text ------------------------------------------------------

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint32_t Word32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

void AppendHexByte(std::string& text, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[value >> 4 & 0xF];
    text += kDigits[value & 0xF];
}

void AppendRecord(std::string& text, unsigned type, unsigned offset, const std::uint8_t* payload, unsigned length,
                  bool crlf) {
    unsigned sum = length + (offset >> 8) + (offset & 0xFF) + type;
    text += ':';
    AppendHexByte(text, length);
    AppendHexByte(text, offset >> 8 & 0xFF);
    AppendHexByte(text, offset & 0xFF);
    AppendHexByte(text, type);
    for (unsigned i = 0; i < length; ++i) {
        AppendHexByte(text, payload[i]);
        sum += payload[i];
    }
    AppendHexByte(text, (0x100 - (sum & 0xFF)) & 0xFF);
    text += crlf ? "\r\n" : "\n";
}

// Up to 64 records: each takes a 32-bit address (kept near the previous one
// half of the time, so records touch and overlap), a length 1-255 and its
// bytes. The writer emits a linear or segment base before every record,
// as tools do, and never lets a record cross its 64 KB segment.
void CheckWrittenImage(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    HexImage image;
    std::string text;
    const bool crlf = (in.Byte() & 1) != 0;
    std::uint32_t previous = 0;
    for (std::size_t line = 1; !in.Empty() && image.records.size() < 64;) {
        const std::uint8_t how = in.Byte();
        std::uint32_t address = (how & 1) ? previous + (in.Byte() & 0x3F) - 0x10 : in.Word32();
        unsigned length = in.Byte() % 255 + 1;
        // Inside one 64 KB segment, and below 4 GB.
        const unsigned offset = address & 0xFFFF;
        if (offset + length > 0x10000) length = 0x10000 - offset;
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& b : bytes) b = in.Byte();
        previous = address;

        const unsigned upper = address >> 16;
        const std::uint8_t base[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
        if ((how & 2) && upper < 0x10) {
            // Below 1 MB a segment base of upper * 0x1000 is the same as a
            // linear base of upper.
            const std::uint32_t segment = upper * 0x1000;
            const std::uint8_t segmentBytes[2] = {static_cast<std::uint8_t>(segment >> 8),
                                                  static_cast<std::uint8_t>(segment)};
            AppendRecord(text, 0x02, 0, segmentBytes, 2, crlf);
        } else {
            AppendRecord(text, 0x04, 0, base, 2, crlf);
        }
        ++line;
        if (how & 4) {  // a start address record and a blank line, both ignored
            const std::uint8_t start[4] = {0, 0, 0, 0};
            AppendRecord(text, (how & 8) ? 0x03 : 0x05, 0, start, 4, crlf);
            text += crlf ? "\r\n" : "\n";
            line += 2;
        }
        AppendRecord(text, 0x00, offset, bytes.data(), length, crlf);
        image.records.push_back({address, std::move(bytes), line});
        ++line;
    }
    AppendRecord(text, 0x01, 0, nullptr, 0, crlf);

    const HexReadResult read = zelkar::hexfile::ParseIntelHex(text);
    if (!read.ok) {
        std::fprintf(stderr, "%s\n%s\n", read.error.c_str(), text.c_str());
        Fail("a well-formed file was refused");
    }
    if (read.image.records != image.records) {
        std::fprintf(stderr, "%s\n", text.c_str());
        Fail("the records read back differ from those written", read.image.records.size());
    }
    CheckMergeRuns(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckTextRead(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckWrittenImage(data, size);
    return 0;
}

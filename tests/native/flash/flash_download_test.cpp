// The IDE's flash download through kInitPrepareDownload and kInitRunDownload against the
// simulated probe: which steps run, what is said, what crosses the link.
#include <algorithm>
#include <numeric>

#include "tests/native/support/bitwise_crc16.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

// Each test sets the option bits, hands the host an image with Image(), and then calls Prepare()
// and Download() in that order. Texts pile up in the host over both calls, so a test that wants
// the second call's texts alone clears host.outputs in between.
class FlashDownloadTest : public testing::ProbeFixture {
protected:
    void SetUp() override {
        host.HandOverOptions("");
        ASSERT_EQ(driver.AG_Init(kInitStartSession, nullptr), 0u);
        auto code = probe->GetTarget().Code();
        // Zeros make an erase visible: a cell that reads 0xFF later must have been erased or sent
        // as 0xFF, because it did not start out that way.
        std::fill(code.begin(), code.end(), 0x00);  // flash that needs an erase
    }
    void Options(std::int32_t bits) { driver.options.optionBits = bits; }
    // Records of the given (offset, length) pairs; bytes are offset-derived.
    void Image(std::vector<std::pair<std::uint32_t, std::uint32_t>> layout, std::uint32_t wholeLength = 0xFFFFFFFF) {
        // The sum of the lengths, not the end of the highest record: 0x100 at 0 and 0x80 at 0x200
        // give 384, although the image reaches up to 0x280.
        std::uint32_t total = 0;
        for (const auto& [offset, length] : layout) total += length;
        data_.clear();
        data_.reserve(layout.size());
        std::vector<ImageRecord> records;
        for (const auto& [offset, length] : layout) {
            std::vector<std::uint8_t> bytes(length);
            // The value depends on the address and not on the position in the record, so records
            // of different layouts agree wherever they overlap.
            for (std::uint32_t i = 0; i < length; ++i) bytes[i] = ByteAt(offset + i);
            data_.push_back(std::move(bytes));
            // The record points into data_, so its bytes stay valid until the next Image() call
            // clears them. 0xFFFFFFFF stands for "use the sum", which leaves 0 free as a whole
            // length a test can ask for.
            records.push_back(
                {CodeAddress(offset), length, data_.back().data(), wholeLength == 0xFFFFFFFF ? total : wholeLength});
        }
        host.SetImage(std::move(records));
    }
    std::uint32_t Prepare() { return driver.AG_Init(kInitPrepareDownload, nullptr); }
    std::uint32_t Download() { return driver.AG_Init(kInitRunDownload, nullptr); }
    std::vector<std::string> Texts() const { return host.OutputTexts(); }
    // Counts image transfers, not their data reports. The match stops after six bytes because the
    // seventh varies with the size: it is 0A for 0x280 bytes, which are ten reports of 64.
    std::size_t Transfers() const {
        const auto headers = RequestHeaders();
        return std::count_if(headers.begin(), headers.end(),
                             [](const std::string& h) { return h.rfind("00 03 04 00 00 00", 0) == 0; });
    }
    // Because 13 is odd, 256 offsets in a row give 256 different values, and then the pattern
    // repeats: 0x0201 gives 14, as 0x0001 does.
    static std::uint8_t ByteAt(std::uint32_t offset) { return static_cast<std::uint8_t>(offset * 13 + 1); }
    // The CRC of the bytes 0 .. end-1 of the usual two records (0x100 at 0,
    // 0x80 at 0x200), the gap between them erased.
    static std::uint16_t TwoRecordCrc() {
        // The end, 0x280, is a multiple of 64, so no padding after the last record enters the CRC.
        std::vector<std::uint8_t> bytes(0x280, 0xFF);
        for (std::uint32_t i = 0; i < 0x100; ++i) bytes[i] = ByteAt(i);
        for (std::uint32_t i = 0x200; i < 0x280; ++i) bytes[i] = ByteAt(i);
        return testing::BitwiseCrc16Xmodem(bytes);
    }
    static std::string CrcText(std::uint16_t crc) {
        char text[24];
        // %x writes no leading zeros, so a CRC of 0x0042 reads "CRC:0x42".
        std::snprintf(text, sizeof text, "CRC:0x%x\n", crc);
        return text;
    }

    // Owns the bytes the host's records point to, and so has to live as long as the test uses the
    // image.
    std::vector<std::vector<std::uint8_t>> data_;
};

TEST_F(FlashDownloadTest, ACompleteDownloadSendsTheImageOnceAndSaysEachStep) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x100}, {0x0200, 0x80}});
    EXPECT_EQ(Prepare(), 0u);
    // The erase belongs to the preparation, so clearing here leaves the requests of the download
    // alone to be counted below. The text "Flash Erase Done." is kept, since it is in the host's
    // outputs and not in the probe's record.
    probe->ClearRecord();
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Flash Erase Done.\n", CrcText(TwoRecordCrc()),
                                                 "Flash Write Done: 384 bytes programmed.\n",
                                                 "Flash Verify Done: 384 bytes verified.\n"}));
    const auto headers = RequestHeaders();
    // One transfer request, ten data reports (0x280 / 64), one request after the data and one to
    // leave debug mode. The data reports take the indexes 1 to 10, which puts the request after
    // them at 11.
    ASSERT_EQ(headers.size(), 1u + 10u + 1u + 1u);
    EXPECT_EQ(headers.front(), "00 03 04 00 00 00 0A 00");
    EXPECT_EQ(headers[11], "00 04 04 00 04 00 40 00");
    EXPECT_EQ(headers.back(), "00 01 02 00 02 00 00 00") << "debug mode left at the end";
    auto flash = probe->GetTarget().Code();
    EXPECT_EQ(flash[0x0005], ByteAt(0x0005));
    EXPECT_EQ(flash[0x0150], 0xFF) << "the gap keeps the erased value";
    EXPECT_EQ(driver.codeImage[0x0150], 0xFF);
    EXPECT_EQ(flash[0x0201], ByteAt(0x0201));
    EXPECT_FALSE(driver.flags.debugModeEntered);
    for (const auto& output : host.outputs)
        EXPECT_EQ(output.kind, kMessageOutputDebugMode) << output.text << "travels in debug mode";
}

TEST_F(FlashDownloadTest, ProgrammingWithoutVerifyStillSendsTheImage) {
    Options(OPT_ERASE | OPT_PROGRAM);
    Image({{0x0000, 0x40}});
    Prepare();
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(Transfers(), 1u);
    EXPECT_EQ(probe->GetTarget().Code()[0x10], ByteAt(0x10));
    EXPECT_EQ(Texts().back(), "Flash Write Done: 64 bytes programmed.\n");
}

TEST_F(FlashDownloadTest, VerifyWithoutProgrammingClaimsNothing) {
    Options(OPT_ERASE | OPT_VERIFY);
    Image({{0x0000, 0x100}, {0x0200, 0x80}});
    Prepare();
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(Transfers(), 0u);
    EXPECT_EQ(Texts().back(), "Flash Verify: nothing verified, 384 bytes were not programmed in this download.\n");
}

// With every step off a download used to answer success having done nothing.
TEST_F(FlashDownloadTest, AllStepsOffSaysSoAndFails) {
    Options(0);
    Image({{0x0000, 0x10}});
    EXPECT_EQ(Prepare(), 0u);
    // The identification being the last request shows that no erase came after it.
    EXPECT_EQ(RequestHeaders().back(), "00 04 03 00 00 00 40 00") << "identified, not erased";
    probe->ClearRecord();
    host.progress.clear();
    EXPECT_EQ(Download(), 1u);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 01 02 00 02 00 00 00"})) << "debug mode left";
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Nothing to do. All Download Functions are now disabled.\n"}));
}

TEST_F(FlashDownloadTest, ProgressGoesToOneHundredAndNoFurther) {
    Options(OPT_PROGRAM);
    // The first record gives 0x100 of 0x100, or 100 percent. The second would give 200 and is held
    // at 100. The third value is the one reported after the records.
    Image({{0x0000, 0x100}, {0x0100, 0x100}}, 0x100);  // the host's whole length is too small
    Prepare();
    Download();
    std::vector<int> percents;
    for (const auto& p : host.progress) {
        EXPECT_LE(p.percent, 100);
        if (p.job == kProgressPercent) percents.push_back(p.percent);
    }
    EXPECT_EQ(percents, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(host.progress.front().label, "Loading...");
    EXPECT_EQ(host.progress.front().job, kProgressStart);
    EXPECT_EQ(host.progress.back().job, kProgressEnd);
}

TEST_F(FlashDownloadTest, AWholeLengthOfZeroReportsOneHundredOnceTheRecordsAreDone) {
    Options(OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x40}, {0x0040, 0x40}}, 0);
    Prepare();
    EXPECT_EQ(Download(), 0u);
    std::vector<int> percents;
    for (const auto& p : host.progress) {
        if (p.job == kProgressPercent) percents.push_back(p.percent);
    }
    // Two passes, programming and verifying, with three values each: one for each of the two
    // records, which stay at 0 because there is no length to divide by, and a closing 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 0, 100, 0, 0, 100}));
}

TEST_F(FlashDownloadTest, AnEmptyImageSaysZeroBytes) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({});
    Prepare();
    // An empty image is a success and not an error: the erase still happens, and no CRC text
    // appears because nothing was sent.
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Flash Erase Done.\n", "Flash Write Done: 0 bytes programmed.\n",
                                                 "Flash Verify Done: 0 bytes verified.\n"}));
    EXPECT_EQ(Transfers(), 0u);
}

struct OutsideCase {
    std::uint16_t chip;
    std::uint32_t offset, length;
    const char* text;
    // GoogleTest prints the parameter with this; without it, it would dump the raw bytes of the
    // struct, pointer included.
    friend void PrintTo(const OutsideCase& c, std::ostream* os) { *os << std::hex << c.chip << "@" << c.offset; }
};

// WithParamInterface adds just the parameter, as the fixture already brings the GoogleTest base
// class with it.
class RecordsOutsideFlashTest : public FlashDownloadTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(RecordsOutsideFlashTest, AreRefusedAndNothingIsWritten) {
    // Set before the preparation, which identifies the chip; the flash size the records are held
    // against follows from it.
    probe->SetChipId(GetParam().chip);
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    // The first record is good on purpose: one bad record has to refuse the whole image.
    Image({{0x0000, 0x10}, {GetParam().offset, GetParam().length}});
    Prepare();
    // A marker placed after the preparation. Copying the first record would replace it with
    // ByteAt(0), which is 0x01.
    driver.codeImage[0] = 0x42;
    probe->ClearRecord();
    EXPECT_EQ(Download(), 1u);
    EXPECT_EQ(Texts().back(), GetParam().text);
    EXPECT_EQ(driver.codeImage[0], 0x42) << "not even the good record is copied";
    EXPECT_EQ(Transfers(), 0u);
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

// The image is refused while the chip still holds the user's program: the
// preparation identifies the chip, finds the record, and erases nothing.
TEST_P(RecordsOutsideFlashTest, AreRefusedBeforeTheChipIsErased) {
    probe->SetChipId(GetParam().chip);
    // 0x5A differs from the 0x00 of the set-up, from the erased 0xFF and from ByteAt(3), 0x28, so
    // an erase or a write of this cell would show.
    probe->GetTarget().Code()[0x0003] = 0x5A;  // the program the chip holds
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x10}, {GetParam().offset, GetParam().length}});
    probe->ClearRecord();
    EXPECT_EQ(Prepare(), 1u);
    EXPECT_EQ(Texts(), std::vector<std::string>{GetParam().text}) << "no \"Flash Erase Done.\"";
    for (const std::string& header : RequestHeaders()) {
        EXPECT_NE(header.rfind("00 01 03 00 02 00", 0), 0u) << "an erase request went out";
    }
    EXPECT_FALSE(driver.flags.debugModeEntered);
    EXPECT_EQ(Download(), 1u) << "the download that follows refuses the image too";
    EXPECT_EQ(Transfers(), 0u);
    EXPECT_EQ(probe->GetTarget().Code()[0x0003], 0x5A) << "the chip keeps its program";
}

// 0x8000 is the first address past a 32768-byte flash, and 0x7FF0 with 0x20 bytes starts inside
// and ends 16 bytes beyond it. 0x10000 would turn into 0 if it were cut to 16 bits and then look
// valid. 0x2000 fits the larger chip but not the 8192-byte one.
INSTANTIATE_TEST_SUITE_P(
    Chips, RecordsOutsideFlashTest,
    ::testing::Values(
        OutsideCase{0x4820, 0x8000, 0x10, "*** Error: Record at 8000 (16 bytes) lies outside the 32768-byte flash\n"},
        OutsideCase{0x4820, 0x7FF0, 0x20, "*** Error: Record at 7FF0 (32 bytes) lies outside the 32768-byte flash\n"},
        OutsideCase{0x4820, 0x10000, 0x1, "*** Error: Record at 10000 (1 bytes) lies outside the 32768-byte flash\n"},
        OutsideCase{0x5C13, 0x2000, 0x10, "*** Error: Record at 2000 (16 bytes) lies outside the 8192-byte flash\n"}));

TEST_F(FlashDownloadTest, ARecordWithoutDataIsRefusedBeforeTheErase) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    probe->GetTarget().Code()[0x0003] = 0x5A;
    static const std::uint8_t bytes[16] = {};
    // Built by hand because Image() gives its records a buffer. The whole length, 48, is 16 + 32.
    host.SetImage({{CodeAddress(0x0000), 16, bytes, 48}, {CodeAddress(0x0100), 32, nullptr, 48}});
    EXPECT_EQ(Prepare(), 1u);
    EXPECT_EQ(Download(), 1u);
    // The same text twice: once from the preparation and once from the download, which checks the
    // image again.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"*** Error: Record at 0100 (32 bytes) holds no data\n",
                                                 "*** Error: Record at 0100 (32 bytes) holds no data\n"}));
    EXPECT_EQ(probe->GetTarget().Code()[0x0003], 0x5A);
    EXPECT_EQ(Transfers(), 0u);
}

TEST_F(FlashDownloadTest, ACrcMismatchFailsTheDownload) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x100}, {0x0200, 0x80}});
    Prepare();
    // Armed after the preparation so that the one altered answer falls into the download. 0x0100
    // flips a single bit, as the expected "read" value shows.
    probe->CorruptCrcAnswers(1, 0x0100);
    EXPECT_EQ(Download(), 1u);
    char mismatch[64];
    const std::uint16_t crc = TwoRecordCrc();
    std::snprintf(mismatch, sizeof mismatch, "crc error! crc:0x%x,read:0x%x\n", crc, crc ^ 0x0100);
    // 0200 is the start of the last record and not the place of a difference: one CRC covers
    // everything from 0 to 0x27F and cannot tell where the bytes differ. No "Flash Write Done"
    // appears, since the mismatch ends the download.
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Flash Erase Done.\n", mismatch, "*** Error: Flash Verify Failed at 0200\n"}));
    EXPECT_EQ(host.progress.back().job, kProgressEnd);
    EXPECT_FALSE(driver.flags.debugModeEntered);
}

TEST_F(FlashDownloadTest, ACrcMismatchWithoutVerifyIsAWriteFailure) {
    Options(OPT_ERASE | OPT_PROGRAM);
    Image({{0x0000, 0x100}});
    Prepare();
    probe->CorruptCrcAnswers(1, 0x0100);
    EXPECT_EQ(Download(), 1u);
    EXPECT_EQ(Texts().back(), "*** Error: Flash Write Failed at 0000\n");
}

TEST_F(FlashDownloadTest, AProbeVanishingMidTransferFailsTheDownload) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x400}});
    Prepare();
    // Write 1 is the request and writes 2 to 5 carry 256 of the 1024 bytes, so the transfer breaks
    // off with twelve reports still to go.
    FailWriteNumber(6);  // the request and four data reports go out
    EXPECT_EQ(Download(), 1u);
    EXPECT_EQ(Texts().back(), "*** Error: Flash Write Failed at 0000\n");
}

TEST_F(FlashDownloadTest, NoProbeAtPrepareFailsWithoutAText) {
    probe->Unplug();
    // The session is ended and started again so that the driver looks for the probe anew and finds
    // none.
    driver.AG_Init(kInitEndSession, nullptr);
    driver.AG_Init(kInitStartSession, nullptr);
    host.outputs.clear();
    host.boxes.clear();  // the session start's "no probe" warning
    EXPECT_EQ(Prepare(), 1u);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(driver.flags.debugModeEntered) << "marked also without a probe: leaving has something to undo";
}

TEST_F(FlashDownloadTest, WithoutEraseOldBytesOutsideTheNewRecordsAreKept) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x100}, {0x0200, 0x80}});
    Prepare();
    Download();
    Options(OPT_PROGRAM | OPT_VERIFY);
    // The new record repeats the bytes the first download put at 0 to 0x1F, so the combined image,
    // and with it the CRC, stays that of the two records. Alone it would need one report instead
    // of ten.
    Image({{0x0000, 0x20}});
    Prepare();
    probe->ClearRecord();
    host.outputs.clear();
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(RequestHeaders().front(), "00 03 04 00 00 00 0A 00") << "up to the old highest record's padded end";
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().front(), CrcText(TwoRecordCrc())) << "the old second record is in the image checked";
    EXPECT_EQ(probe->GetTarget().Code()[0x0201], ByteAt(0x0201));
}

TEST_F(FlashDownloadTest, AMemoryWriteBetweenDownloadsDoesNotReachTheNextImage) {
    Options(OPT_ERASE | OPT_PROGRAM | OPT_VERIFY);
    Image({{0x0000, 0x80}});
    Prepare();
    Download();
    std::vector<std::uint8_t> patch(64, 0xAB);
    // This changes the flash but not the image the driver keeps for the next download.
    EXPECT_EQ(host.WriteMemory(CodeAddress(0), patch), 0u);
    EXPECT_EQ(probe->GetTarget().Code()[0x0000], 0xAB) << "the write reached the flash";
    Options(OPT_PROGRAM | OPT_VERIFY);
    // The record starts at 0x40, so the bytes sent for 0 to 0x3F come from the kept image. With no
    // erase and no new record there, byte 0 shows which source was used.
    Image({{0x0040, 0x40}});
    Prepare();
    EXPECT_EQ(Download(), 0u);
    EXPECT_EQ(probe->GetTarget().Code()[0x0000], ByteAt(0)) << "the first image's byte, not 0xAB";
}

}  // namespace
}  // namespace zelkar

// Identify and erase, memory writes, and the image transfer with its CRC.
#include <algorithm>

#include "tests/native/support/bitwise_crc16.h"
#include "tests/native/support/link_fixture.h"

namespace zelkar {
namespace {

// Runs the flash commands through the link to the simulated probe and compares four things: the
// request headers, the texts given to the host, the probe's own state and the local download
// image. SetUp() connects first, so a test starts with lock and device and takes them away itself
// where that is the case under test. Failures are armed just before the call they should hit,
// because write numbers count from the arming. TransferImageTest adds a programmed image:
// Program() erases, fills the image, notes the records and then clears the traffic, in that order,
// before a transfer is tried.
class FlashCommandsTest : public testing::LinkFixture {
protected:
    void SetUp() override { Connect(); }
    std::vector<std::string> Texts() const { return host.outputs; }
};

TEST_F(FlashCommandsTest, EraseIdentifiesThenErases) {
    // 0x12 differs from the erased value 0xFF, so the all_of check below can pass only if the
    // erase rewrote the whole image.
    image.fill(0x12);
    EXPECT_EQ(commands.EraseFlash(true), ProbeResult::Done);
    // The two headers share the third byte 03 and differ in the second: 04 asks for something, 01
    // orders something. The identify announces 0x0040 = 64 answer bytes, low byte first, while the
    // erase announces none. Their order matters, since an unknown chip must not be erased.
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 03 00 00 00 40 00", "00 01 03 00 02 00 00 00"}));
    EXPECT_EQ(commands.chipId, 0x4820);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(probe->EraseCount(), 1u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Flash Erase Done.\n"}));
}

// Identifying alone must leave the local image as it was and say nothing to the user. The image
// reset and the "Done" text belong to the erase.
TEST_F(FlashCommandsTest, WithoutEraseOnlyIdentifies) {
    image.fill(0x12);
    EXPECT_EQ(commands.EraseFlash(false), ProbeResult::Done);
    EXPECT_EQ(RequestHeaders(), (std::vector<std::string>{"00 04 03 00 00 00 40 00"}));
    EXPECT_EQ(image[0], 0x12);
    EXPECT_TRUE(host.outputs.empty());
}

// Three ways to have no usable identity: an unknown ID, an answer that could not be read and a
// closed device. The user sees the same text each time, but the result tells a missing device
// (NoDevice) from a refusal. The erase count is checked once at the end and so covers all three
// calls.
TEST_F(FlashCommandsTest, UnsupportedOrUnreadableChipIsRefused) {
    const char* refusal = "*** Error: Programming failed. This device is not supported\n";
    probe->SetChipId(0x1234);
    EXPECT_EQ(commands.EraseFlash(true), ProbeResult::Refused);
    // 0x5C13 is an ID the commands accept, so the refusal that follows can come only from the
    // failed read and not from the ID itself.
    probe->SetChipId(0x5C13);
    probe->FailNextReads(1);
    EXPECT_EQ(commands.EraseFlash(true), ProbeResult::Refused);
    EXPECT_EQ(commands.chipId, 0) << "an identity that could not be read is none";
    link.closeHidDevice();
    EXPECT_EQ(commands.EraseFlash(true), ProbeResult::NoDevice);
    EXPECT_EQ(Texts(), (std::vector<std::string>{refusal, refusal, refusal}));
    EXPECT_EQ(probe->EraseCount(), 0u);
}

TEST_F(FlashCommandsTest, FailedEraseRequestStillResetsTheImage) {
    image.fill(0x12);
    // The image is set to 0xFF although the chip was never told to erase. Callers therefore can't
    // take an empty image as proof of an erased chip; the result says that.
    FailWriteNumber(2);  // the identify goes out, the erase does not
    EXPECT_EQ(commands.EraseFlash(true), ProbeResult::NotWritten);
    EXPECT_EQ(image[100], 0xFF);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"*** Error: Flash Erase failed.\n"}));
}

// 65 bytes are one more than a data report holds, so the write takes a request and two data
// reports: 64 bytes in the first, one in the second.
TEST_F(FlashCommandsTest, WriteCodeOf65BytesPadsTheSecondDataReport) {
    std::vector<std::uint8_t> bytes(65);
    // The values run from 1 to 65 and are never 0, which keeps data apart from the zero padding in
    // the second report.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    image.fill(0x33);
    // The address is an XDATA one on purpose. The request carries only the 16-bit offset 0x1234,
    // and the bytes are found in code memory at the end.
    EXPECT_EQ(commands.WriteCode(bytes.data(), XdataAddress(0x1234), 65), ProbeResult::Done);
    const auto written = probe->WrittenReports();
    ASSERT_EQ(written.size(), 3u);
    // 34 12 is the address and 41 00 the length, both low byte first. The length is the true 65,
    // not the 128 bytes that the two padded reports carry.
    EXPECT_EQ(testing::Header(written[0]), "00 03 0B 00 34 12 41 00");
    // Data starts at index 1 of a report, so byte n of the block sits at index n and the 64th
    // fills the last place.
    EXPECT_EQ(written[1][1], 1);
    EXPECT_EQ(written[1][64], 64);
    EXPECT_EQ(written[2][1], 65);
    for (int i = 2; i <= 64; ++i) EXPECT_EQ(written[2][i], 0) << i;
    EXPECT_TRUE(probe->ReadReports().empty());
    EXPECT_EQ(image[0], 0x33) << "a memory write never touches the download image";
    // The last byte lands at 0x1234 + 64 = 0x1274, straight after the 64 of the first report.
    EXPECT_EQ(probe->GetTarget().Code()[0x1234 + 64], 65);
}

// The log tells where a write broke off: a failed request is logged with its error code, a failed
// data report without one. With the device closed no report goes out at all.
TEST_F(FlashCommandsTest, WriteCodeFailures) {
    std::uint8_t bytes[100] = {};
    FailWriteNumber(1);
    EXPECT_EQ(commands.WriteCode(bytes, CodeAddress(0x0000), 100), ProbeResult::NotWritten);
    EXPECT_EQ(platform.ErrorLog().back(), "WriteCode error lastError: 31\r\n");
    // 100 bytes need two data reports (64 + 36), so write number 3 is the last report of this
    // call.
    FailWriteNumber(3);  // the request and the first data report go out
    EXPECT_EQ(commands.WriteCode(bytes, CodeAddress(0x0000), 100), ProbeResult::NotWritten);
    EXPECT_EQ(platform.ErrorLog().back(), "WriteCode error \r\n");
    // Clears what the two calls above sent, so that the empty check at the end speaks for the call
    // without a device alone.
    probe->ClearRecord();
    link.closeHidDevice();
    EXPECT_EQ(commands.WriteCode(bytes, CodeAddress(0x0000), 1), ProbeResult::NoDevice);
    EXPECT_TRUE(probe->WrittenReports().empty());
}

// The image check the download makes once all records are in: the image
// up to the padded end of the highest record, then the probe's CRC.
class TransferImageTest : public FlashCommandsTest {
protected:
    // Records of 0x100 bytes at 0x0000 and 0x80 at 0x0200 after an erase.
    void Program() {
        // The erase comes first because it sets the image to 0xFF and would wipe bytes filled in
        // earlier. A failing ASSERT_EQ leaves only this helper; the calling test carries on.
        ASSERT_EQ(commands.EraseFlash(true), ProbeResult::Done);
        for (int i = 0; i < 0x100; ++i) image[i] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 0x80; ++i) image[0x200 + i] = static_cast<std::uint8_t>(0x80 ^ i);
        // The two notes give the transfer its extent: the highest record starts at 0x200 and ends
        // at 0x200 + 0x80 = 0x280. Without them the filled image would have no known end.
        commands.NoteRecord(0x000, 0x100);
        commands.NoteRecord(0x200, 0x80);
        // Drops the traffic and texts of the erase, so that the tests count from the first report
        // of the transfer.
        probe->ClearRecord();
        host.outputs.clear();
    }
    // What Program() puts in, up to the padded end: the gap stays erased.
    static std::vector<std::uint8_t> ProgrammedBytes() {
        std::vector<std::uint8_t> bytes(0x280, 0xFF);
        for (int i = 0; i < 0x100; ++i) bytes[i] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 0x80; ++i) bytes[0x200 + i] = static_cast<std::uint8_t>(0x80 ^ i);
        return bytes;
    }
};

// 0x280 = 640 bytes make 10 data reports, announced as 0A 00 in the request. The CRC query names
// the last page, 640 / 128 - 1 = 4. The expected CRC is computed by a separate bitwise routine
// over separately built bytes, so an error in the driver's CRC can't hide itself.
TEST_F(TransferImageTest, SendsTheImageOnceThenComparesTheCrc) {
    Program();
    EXPECT_EQ(commands.TransferImage(), ProbeResult::Done);
    const auto headers = RequestHeaders();
    ASSERT_EQ(headers.size(), 1u + 10u + 1u);
    EXPECT_EQ(headers.front(), "00 03 04 00 00 00 0A 00");
    EXPECT_EQ(headers.back(), "00 04 04 00 04 00 40 00");
    const std::vector<std::uint8_t> programmed = ProgrammedBytes();
    const std::uint16_t crc = testing::BitwiseCrc16Xmodem(programmed);
    EXPECT_EQ(commands.verify.imageCrc, crc);
    EXPECT_EQ(commands.verify.crcLength, 0x280u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "CRC:0x%x\n", crc);
    EXPECT_EQ(Texts(), (std::vector<std::string>{expected}));
    EXPECT_EQ(commands.verify.highestStart, 0x200u);
    EXPECT_TRUE(std::equal(programmed.begin(), programmed.end(), probe->GetTarget().Code().begin()));
}

TEST_F(TransferImageTest, ACrcMismatchIsAnImageThatDiffers) {
    Program();
    // The probe's answer is changed by XOR with 0x0001 once, which is why the text must show the
    // true CRC and the same value with its lowest bit flipped.
    probe->CorruptCrcAnswers(1, 0x0001);
    EXPECT_EQ(commands.TransferImage(), ProbeResult::ImageDiffers);
    char expected[64];
    const std::uint16_t crc = testing::BitwiseCrc16Xmodem(ProgrammedBytes());
    std::snprintf(expected, sizeof expected, "crc error! crc:0x%x,read:0x%x\n", crc, crc ^ 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{expected}));
}

TEST_F(TransferImageTest, ASmallChipUses64BytePagesAndItsFlashSize) {
    // Has to come before Program(), whose erase is what reads the chip ID.
    probe->SetChipId(0x5C13);
    Program();
    EXPECT_EQ(commands.TransferImage(), ProbeResult::Done);
    // With 64-byte pages the same 640 bytes end on page 640 / 64 - 1 = 9, where 128-byte pages end
    // on 4.
    EXPECT_EQ(commands.verify.lastPageIndex, 9u);
    EXPECT_EQ(RequestHeaders().back(), "00 04 04 00 09 00 40 00");
}

TEST_F(TransferImageTest, ALostTransferIsNotSentButTheCrcIsStillAsked) {
    Program();
    // Strikes the transfer request itself. The CRC query still follows, but the result keeps the
    // first failure, so a good CRC answer can't turn the call into a success.
    probe->FailNextWrites(1);
    EXPECT_EQ(commands.TransferImage(), ProbeResult::NotWritten);
    EXPECT_EQ(RequestHeaders().back(), "00 04 04 00 04 00 40 00");
}

// A data report that failed used to end the transfer, while the probe
// still counted on the rest: the next requests went into code memory as
// data and were never answered.
TEST_F(TransferImageTest, AFailedDataReportIsWrittenAgainSoTheProbeGetsItsCount) {
    Program();
    FailWriteNumber(4);  // the request and two data reports go out, the third does not
    EXPECT_EQ(commands.TransferImage(), ProbeResult::NotWritten) << "still a failed transfer";
    EXPECT_FALSE(probe->AwaitingData());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x280, probe->GetTarget().Code().begin()))
        << "every block where it belongs";
    // A PC read straight after the transfer shows that the probe takes the next report as a
    // request. The odd value 0x0456 can't be mistaken for a left-over answer.
    probe->GetTarget().SetPc(0x0456);
    EXPECT_EQ(Pc(), CodeAddress(0x0456));

    std::uint8_t bytes[200];
    for (int i = 0; i < 200; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    // 200 bytes need four data reports (3 * 64 + 8), and the second one fails. All 200 bytes
    // arrive in the end, yet the result stays NotWritten.
    FailWriteNumber(3);  // WriteCode: the request and one data report go out
    EXPECT_EQ(commands.WriteCode(bytes, CodeAddress(0x0300), 200), ProbeResult::NotWritten);
    EXPECT_EQ(platform.ErrorLog().back(), "WriteCode error \r\n");
    EXPECT_FALSE(probe->AwaitingData());
    EXPECT_TRUE(std::equal(bytes, bytes + 200, probe->GetTarget().Code().begin() + 0x300));
    EXPECT_EQ(Pc(), CodeAddress(0x0456));
}

TEST_F(TransferImageTest, NoProbeIsNotSentWithoutTraffic) {
    Program();
    link.closeHidDevice();
    EXPECT_EQ(commands.TransferImage(), ProbeResult::NoDevice);
    // The record holds nothing at all, not even the CRC query that does follow a lost transfer
    // while the device is open.
    EXPECT_TRUE(probe->Record().empty());
}

}  // namespace
}  // namespace zelkar

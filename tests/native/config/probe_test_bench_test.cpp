// The Target Settings dialog's probe buttons: open and close with their log
// lines and ids, and the five link tests, each a real exchange checked byte
// for byte against the simulated probe's record.
#include "driver/config/dialog_ids.h"
#include "platform/common/gbk_text.h"
#include "driver/config/hex_dump.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

class ProbeTestBenchTest : public testing::ProbeFixture {
protected:
    // Opens the dialog, lets the script work it, and returns the log (UTF-8)
    // with the welcome line taken off.
    std::string Work(std::function<void(FakeDialogWindow&)> script) {
        std::string log;
        platform.fakeDialogs().onModal = [&](FakeDialogWindow& w) {
            script(w);
            log = GbkToUtf8(w.Text(IDC_LOG));
            w.ClickButton(kIdCancel);
        };
        driver.RunTargetSettingsDialog();
        const std::string welcome = "欢迎使用 TM4820 仿真器\r\n";
        return log.rfind(welcome, 0) == 0 ? log.substr(welcome.size()) : log;
    }
    // The probe's own ids, so that the open button finds it.
    static void TypeProbeIds(FakeDialogWindow& w) {
        w.Type(IDC_PRODUCT_ID, "4820");
        w.Type(IDC_VERSION, "2");
    }
};

TEST_F(ProbeTestBenchTest, OpenWithTheInitialIdsLogsThemAndSearchesForThem) {
    const std::string log = Work([](FakeDialogWindow& w) { w.ClickButton(IDC_OPEN_PROBE); });
    EXPECT_EQ(log,
              "Vid: f60\n\r\nPid: 1\n\r\nPvn: 100\n\r\n"
              "查找hid设备时，内存分配出错！\r\n或找不到对应的hid设备。\r\n");
    EXPECT_EQ(driver.link.vendorId, 0x0F60);
    EXPECT_EQ(driver.link.productId, 0x0001);
    EXPECT_EQ(driver.link.versionA, 0x0100);
    EXPECT_EQ(driver.link.versionB, 0x0003) << "not touched";
    EXPECT_FALSE(driver.link.DeviceOpen());
}

TEST_F(ProbeTestBenchTest, OpenFindsTheProbeAndCloseLetsItGo) {
    const std::string log = Work([](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
    });
    EXPECT_EQ(log, "Vid: f60\n\r\nPid: 4820\n\r\nPvn: 2\n\r\n读访问打开设备成功！\r\n写访问打开设备成功！\r\n");
    EXPECT_TRUE(driver.link.DeviceOpen()) << "stays open after the dialog";
    EXPECT_EQ(bus.OpenIds(), 1u);

    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_CLOSE_PROBE); }), "关闭hid设备\r\n");
    EXPECT_EQ(bus.OpenIds(), 0u);
}

TEST_F(ProbeTestBenchTest, AnIdBoxWithoutAHexNumberKeepsTheIdInForce) {
    const std::string log = Work([](FakeDialogWindow& w) {
        w.Type(IDC_VENDOR_ID, "zz");
        w.ClickButton(IDC_OPEN_PROBE);
    });
    EXPECT_EQ(log.substr(0, 11), "Vid: f60\n\r\n");
    EXPECT_EQ(driver.link.vendorId, 0x0F60);
}

TEST_F(ProbeTestBenchTest, EveryTestFailsWithoutAnOpenProbe) {
    const std::string log = Work([](FakeDialogWindow& w) {
        for (int id = IDC_TEST_SETTINGS; id <= IDC_TEST_READ_LONG; ++id) w.ClickButton(id);
    });
    EXPECT_EQ(log, "设置错误\r\n写短数据出错\r\n写长数据出错\r\n读短数据出错\r\n读长数据出错\r\n");
    EXPECT_TRUE(probe->Record().empty());
}

// Each test as it crosses the link: the request headers it writes.
TEST_F(ProbeTestBenchTest, EachTestIsAHarmlessExchange) {
    struct Case {
        int button;
        const char* done;
        std::vector<std::string> requests;
    };
    const std::string pc = "00 04 05 00 00 00 40 00";
    const Case cases[] = {
        {IDC_TEST_SETTINGS, "设置正确\r\n", {"00 04 03 00 00 00 40 00"}},
        {IDC_TEST_WRITE_SHORT, "写短数据完毕\r\n", {pc}},
        {IDC_TEST_WRITE_LONG, "写长数据完毕\r\n", std::vector<std::string>(16, pc)},
        {IDC_TEST_READ_SHORT, "读短数据完毕\r\n", {"00 04 01 00 05 00 40 00"}},
        {IDC_TEST_READ_LONG, "读长数据完毕\r\n", {"00 05 0B 00 00 00 00 01"}},
    };
    for (const Case& c : cases) {
        Work([](FakeDialogWindow& w) {
            TypeProbeIds(w);
            w.ClickButton(IDC_OPEN_PROBE);
        });
        probe->ClearRecord();
        const std::string log = Work([&](FakeDialogWindow& w) { w.ClickButton(c.button); });
        EXPECT_EQ(log.substr(log.size() - std::string(c.done).size()), c.done) << c.button;
        EXPECT_EQ(RequestHeaders(), c.requests) << c.button;
        EXPECT_FALSE(probe->Running()) << "no code ran";
        EXPECT_EQ(probe->EraseCount(), 0u);
    }
}

TEST_F(ProbeTestBenchTest, TheReadTestsShowWhatTheyRead) {
    auto code = probe->GetTarget().Code();
    for (int i = 0; i < 256; ++i) code[i] = static_cast<std::uint8_t>(255 - i);
    const std::string log = Work([](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        w.ClickButton(IDC_TEST_READ_LONG);
        w.ClickButton(IDC_TEST_READ_SHORT);
    });
    std::uint8_t expected[256];
    for (int i = 0; i < 256; ++i) expected[i] = static_cast<std::uint8_t>(255 - i);
    const std::string dump = FormatHexDump(expected, 256);
    EXPECT_NE(log.find(dump + "\r\n读长数据完毕\r\n"), std::string::npos) << "16 lines, then an empty one";
    EXPECT_NE(log.find(FormatHexDump(driver.link.stepStatus.data(), 9) + "\r\n读短数据完毕\r\n"), std::string::npos);
    EXPECT_EQ(driver.link.stepStatus[1], 2) << "the stopped target's run status";
}

TEST_F(ProbeTestBenchTest, ATestFailsWhenTheProbeStopsAnswering) {
    const std::string log = Work([&](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        probe->DropAnswers(true);
        w.ClickButton(IDC_TEST_SETTINGS);
        w.ClickButton(IDC_TEST_READ_LONG);
    });
    EXPECT_NE(log.find("设置错误\r\n读长数据出错\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("读长数据完毕"), std::string::npos);
}

TEST_F(ProbeTestBenchTest, DuringASessionTheTestsTakeTheLinkLockAndRefuseWhileRunning) {
    ASSERT_EQ(host.StartSession(), 0u);
    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); }), "写短数据完毕\r\n");
    driver.flags.targetRunning = true;
    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); }), "写短数据出错\r\n");
    driver.flags.targetRunning = false;
}

TEST_F(ProbeTestBenchTest, ReadShortRightAfterLoadingShowsNineZeroes) {
    const std::string log = Work([](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        w.ClickButton(IDC_TEST_READ_SHORT);
    });
    // The probe's status answer is the report id 0, the status 2 and zeroes.
    EXPECT_NE(log.find("0 2 0 0 0 0 0 0 0 \r\n读短数据完毕\r\n"), std::string::npos) << log;
}

TEST(HexDump, GroupsAndLines) {
    const std::uint8_t bytes[] = {0, 10, 255, 0x1F};
    EXPECT_EQ(FormatHexDump(bytes, 4), "0 a ff 1f ");
    EXPECT_EQ(FormatHexDump(bytes, 0), "");
    EXPECT_EQ(FormatHexDump(bytes, -3), "");
    const std::uint8_t zeroes[32] = {};
    EXPECT_EQ(FormatHexDump(zeroes, 9), "0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(FormatHexDump(zeroes, 17), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \r\n0 ");
    EXPECT_EQ(FormatHexDump(zeroes, 32), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \r\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \r\n");
}

TEST(HexDump, TheLogBoxIsScrolledToItsNewestLine) {
    FakePlatform platform;
    Driver driver(platform);
    int scrolled = 0;
    platform.fakeDialogs().onModal = [&](FakeDialogWindow& w) {
        w.ClickButton(IDC_TEST_SETTINGS);  // one more line
        scrolled = w.Control(IDC_LOG).scrolledLines;
    };
    driver.RunTargetSettingsDialog();
    EXPECT_EQ(scrolled, 2 + 3) << "2 lines after the welcome, 3 after the second line";
}

}  // namespace
}  // namespace zelkar

// The Target Settings dialog's probe buttons: open and close with their log
// lines and ids, and the five link tests, each a real exchange checked byte
// for byte against the simulated probe's record.
#include <atomic>
#include <chrono>
#include <thread>

#include "driver/config/dialog_ids.h"
#include "platform/common/gbk_text.h"
#include "driver/config/hex_dump.h"
#include "simprobe/plain_memory_target.h"
#include "tests/native/support/probe_fixture.h"

namespace zelkar {
namespace {

// Works the dialog's buttons against the simulated probe. Each Work call opens a new dialog, but
// the link belongs to the driver, so a probe opened in one dialog is still open in the next.
class ProbeTestBenchTest : public testing::ProbeFixture {
protected:
    // Opens the dialog, lets the script work it, and returns the log (UTF-8)
    // with the welcome line taken off.
    std::string Work(std::function<void(FakeDialogWindow&)> script) {
        std::string log;
        // The handler refers to locals of this call, so it is valid just until Work returns; the
        // next Work puts its own in place before it opens a dialog.
        platform.fakeDialogs().onModal = [&](FakeDialogWindow& w) {
            script(w);
            // Read before the click on Cancel, while the dialog and its controls still exist.
            log = GbkToUtf8(w.Text(IDC_LOG));
            w.ClickButton(kIdCancel);
        };
        driver.RunTargetSettingsDialog();
        const std::string welcome = "欢迎使用 TM4820 仿真器\r\n";
        // rfind from position 0 tests for a prefix. A log that does not begin with the welcome
        // line is returned whole, so the comparison in the test shows it.
        return log.rfind(welcome, 0) == 0 ? log.substr(welcome.size()) : log;
    }
    // The probe's own ids, so that the open button finds it.
    static void TypeProbeIds(FakeDialogWindow& w) {
        // The boxes take hexadecimal text, so this is 0x4820. The vendor box already holds the
        // right id and is left alone.
        w.Type(IDC_PRODUCT_ID, "4820");
        w.Type(IDC_VERSION, "2");
    }
};

TEST_F(ProbeTestBenchTest, OpenWithTheInitialIdsLogsThemAndSearchesForThem) {
    const std::string log = Work([](FakeDialogWindow& w) { w.ClickButton(IDC_OPEN_PROBE); });
    // The ids are logged in hex without leading zeroes: the boxes show 0f60, 0001 and 0100, the
    // log f60, 1 and 100.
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

    // A second dialog closes what the first one opened, since the open device is kept in the
    // driver's link.
    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_CLOSE_PROBE); }), "关闭hid设备\r\n");
    EXPECT_EQ(bus.OpenIds(), 0u);
}

TEST_F(ProbeTestBenchTest, AnIdBoxWithoutAHexNumberKeepsTheIdInForce) {
    const std::string log = Work([](FakeDialogWindow& w) {
        w.Type(IDC_VENDOR_ID, "zz");
        w.ClickButton(IDC_OPEN_PROBE);
    });
    // Eleven characters are the first log line with its three line-end characters. It shows f60,
    // so the text "zz" was not taken as 0.
    EXPECT_EQ(log.substr(0, 11), "Vid: f60\n\r\n");
    EXPECT_EQ(driver.link.vendorId, 0x0F60);
}

TEST_F(ProbeTestBenchTest, EveryTestFailsWithoutAnOpenProbe) {
    const std::string log = Work([](FakeDialogWindow& w) {
        // Relies on the five test buttons having consecutive ids, in the order of the lines
        // expected below.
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
    // One write request's header. The short test sends it once, the long test 16 times.
    const std::string pc = "00 04 05 00 00 00 40 00";
    const Case cases[] = {
        {IDC_TEST_SETTINGS, "设置正确\r\n", {"00 04 03 00 00 00 40 00"}},
        {IDC_TEST_WRITE_SHORT, "写短数据完毕\r\n", {pc}},
        {IDC_TEST_WRITE_LONG, "写长数据完毕\r\n", std::vector<std::string>(16, pc)},
        {IDC_TEST_READ_SHORT, "读短数据完毕\r\n", {"00 04 01 00 05 00 40 00"}},
        {IDC_TEST_READ_LONG, "读长数据完毕\r\n", {"00 05 0B 00 00 00 00 01"}},
    };
    for (const Case& c : cases) {
        // Opening is done in a dialog of its own, so that its traffic can be cleared from the
        // record before the button under test is clicked.
        Work([](FakeDialogWindow& w) {
            TypeProbeIds(w);
            w.ClickButton(IDC_OPEN_PROBE);
        });
        probe->ClearRecord();
        const std::string log = Work([&](FakeDialogWindow& w) { w.ClickButton(c.button); });
        // Just the end of the log is compared, because the read tests print their dump before the
        // closing line.
        EXPECT_EQ(log.substr(log.size() - std::string(c.done).size()), c.done) << c.button;
        EXPECT_EQ(RequestHeaders(), c.requests) << c.button;
        EXPECT_FALSE(probe->Running()) << "no code ran";
        EXPECT_EQ(probe->EraseCount(), 0u);
    }
}

TEST_F(ProbeTestBenchTest, TheReadTestsShowWhatTheyRead) {
    auto code = probe->GetTarget().Code();
    // Descending values make each byte of the 256 different, so a shifted, repeated or missing
    // line of the dump is noticed. The last 16 bytes print as single digits, as the dump does not
    // pad.
    for (int i = 0; i < 256; ++i) code[i] = static_cast<std::uint8_t>(255 - i);
    const std::string log = Work([](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        w.ClickButton(IDC_TEST_READ_LONG);
        w.ClickButton(IDC_TEST_READ_SHORT);
    });
    const std::string dump =
        "ff fe fd fc fb fa f9 f8 f7 f6 f5 f4 f3 f2 f1 f0 \r\n"
        "ef ee ed ec eb ea e9 e8 e7 e6 e5 e4 e3 e2 e1 e0 \r\n"
        "df de dd dc db da d9 d8 d7 d6 d5 d4 d3 d2 d1 d0 \r\n"
        "cf ce cd cc cb ca c9 c8 c7 c6 c5 c4 c3 c2 c1 c0 \r\n"
        "bf be bd bc bb ba b9 b8 b7 b6 b5 b4 b3 b2 b1 b0 \r\n"
        "af ae ad ac ab aa a9 a8 a7 a6 a5 a4 a3 a2 a1 a0 \r\n"
        "9f 9e 9d 9c 9b 9a 99 98 97 96 95 94 93 92 91 90 \r\n"
        "8f 8e 8d 8c 8b 8a 89 88 87 86 85 84 83 82 81 80 \r\n"
        "7f 7e 7d 7c 7b 7a 79 78 77 76 75 74 73 72 71 70 \r\n"
        "6f 6e 6d 6c 6b 6a 69 68 67 66 65 64 63 62 61 60 \r\n"
        "5f 5e 5d 5c 5b 5a 59 58 57 56 55 54 53 52 51 50 \r\n"
        "4f 4e 4d 4c 4b 4a 49 48 47 46 45 44 43 42 41 40 \r\n"
        "3f 3e 3d 3c 3b 3a 39 38 37 36 35 34 33 32 31 30 \r\n"
        "2f 2e 2d 2c 2b 2a 29 28 27 26 25 24 23 22 21 20 \r\n"
        "1f 1e 1d 1c 1b 1a 19 18 17 16 15 14 13 12 11 10 \r\n"
        "f e d c b a 9 8 7 6 5 4 3 2 1 0 \r\n";
    EXPECT_NE(log.find(dump + "\r\n读长数据完毕\r\n"), std::string::npos) << "16 lines, then an empty one";
    // The status answer: the report id 0, the stopped target's run status 2.
    EXPECT_NE(log.find("0 2 0 0 0 0 0 0 0 \r\n读短数据完毕\r\n"), std::string::npos) << log;
}

TEST_F(ProbeTestBenchTest, ATestFailsWhenTheProbeStopsAnswering) {
    const std::string log = Work([&](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        // Answers are dropped after the open, so the tests fail on an open link and not for want
        // of a probe.
        probe->DropAnswers(true);
        w.ClickButton(IDC_TEST_SETTINGS);
        w.ClickButton(IDC_TEST_READ_LONG);
    });
    EXPECT_NE(log.find("设置错误\r\n读长数据出错\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("读长数据完毕"), std::string::npos);
}

// During a session the tests use the session's link and its lock: while
// another thread holds the lock, a test waits for it, gives up and says so
// without a byte on the wire.
TEST_F(ProbeTestBenchTest, DuringASessionATestIsRefusedWhileAnotherThreadHoldsTheLink) {
    ASSERT_EQ(host.StartSession(), 0u);
    // Shows that the test works while the lock is free, so the failure further down is due to the
    // lock alone.
    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); }), "写短数据完毕\r\n");
    // held carries the result, tried says that it is there to be read, and done lets the holder
    // go. held is stored before tried, so once the loop below sees tried, held is final.
    std::atomic<bool> tried{false}, held{false}, done{false};
    std::thread holder([&] {
        // A wait of 0 takes the lock at once or not at all. The thread that takes it is also the
        // one that releases it.
        held = platform.waitMutex(driver.link.linkMutex, 0) == MutexWait::Obtained;
        tried = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (held) platform.releaseMutex(driver.link.linkMutex);
    });
    while (!tried) std::this_thread::yield();
    if (!held) {
        // The thread must be joined before FAIL returns from the test: destroying a std::thread
        // that is still joinable ends the whole program.
        done = true;
        holder.join();
        FAIL() << "the other thread did not get the lock";
    }
    // Drops the requests of the session start and of the first test, so an empty record below
    // means that the refused test sent nothing.
    probe->ClearRecord();
    const std::string log = Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); });
    done = true;
    holder.join();
    EXPECT_EQ(log, "写短数据出错\r\n");
    EXPECT_TRUE(RequestHeaders().empty());
    EXPECT_EQ(Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); }), "写短数据完毕\r\n")
        << "the lock released, the test works again";
}

// While a go runs on another thread the target is not the tests' to use.
TEST_F(ProbeTestBenchTest, DuringASessionATestIsRefusedWhileAGoRuns) {
    ASSERT_EQ(host.StartSession(), 0u);
    probe->GetTarget().SetPc(0x0100);
    // The jump leads from 0x0180 back to the start address, so the program never ends by itself.
    static_cast<sim::PlainMemoryTarget&>(probe->GetTarget()).SetJump(0x0180, 0x0100);  // runs until stopped
    std::atomic<bool> clicked{false};
    // The go's polls wait (in real time) until the test has clicked.
    platform.onSleep = [&](unsigned) {
        // Bounded at 10000 waits of 1 ms, about ten seconds or somewhat more, so a test that
        // breaks off early cannot leave the go waiting for ever.
        for (int i = 0; i < 10000 && !clicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The go does not return until the target stops, so it needs its own thread.
    std::thread go([&] { driver.AG_GoStep(kGoStepGo, 0, nullptr); });
    while (!probe->Running()) std::this_thread::yield();
    // The go now waits in its poll's sleep: whatever is written meanwhile is the test's.
    const std::size_t before = probe->WrittenReports().size();
    const std::string log = Work([](FakeDialogWindow& w) { w.ClickButton(IDC_TEST_WRITE_SHORT); });
    // Counted before the stop below, whose traffic would otherwise be taken for the test's.
    const std::size_t after = probe->WrittenReports().size();
    // Lets the go leave its sleep and notice the stop requested next. Without it, the join would
    // last until the bounded wait ran out.
    clicked = true;
    EXPECT_EQ(driver.AG_GoStep(kGoStepStop, 0, nullptr), 1u);
    go.join();
    EXPECT_EQ(log, "写短数据出错\r\n");
    EXPECT_EQ(after, before) << "nothing went out for the test";
    EXPECT_FALSE(probe->Running()) << "the go halted the target";
}

TEST_F(ProbeTestBenchTest, ReadShortRightAfterOpeningShowsTheStoppedStatus) {
    const std::string log = Work([](FakeDialogWindow& w) {
        TypeProbeIds(w);
        w.ClickButton(IDC_OPEN_PROBE);
        w.ClickButton(IDC_TEST_READ_SHORT);
    });
    // The probe's status answer is the report id 0, the status 2 and zeroes.
    EXPECT_NE(log.find("0 2 0 0 0 0 0 0 0 \r\n读短数据完毕\r\n"), std::string::npos) << log;
}

// Bytes are lower-case hex without padding, each followed by a space. A line break comes after the
// 16th byte of a line even when nothing follows: 17 bytes give one break and then "0 ", 32 bytes
// give two. A count of zero or less gives an empty text.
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

TEST(TargetSettingsLog, IsScrolledToItsNewestLine) {
    // Built without the fixture: no probe is open, so the click below logs the error line.
    FakePlatform platform;
    Driver driver(platform);
    int scrolled = 0;
    platform.fakeDialogs().onModal = [&](FakeDialogWindow& w) {
        w.ClickButton(IDC_TEST_SETTINGS);  // one more line
        scrolled = w.Control(IDC_LOG).scrolledLines;
    };
    driver.RunTargetSettingsDialog();
    // The fake adds up the scroll requests. The line end counts as starting an empty last line, so
    // the log has 2 lines after the welcome and 3 after the next message, 5 in total.
    EXPECT_EQ(scrolled, 2 + 3) << "2 lines after the welcome, 3 after the second line";
}

}  // namespace
}  // namespace zelkar

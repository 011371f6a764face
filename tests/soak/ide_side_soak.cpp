// A long session on the IDE's side: SOAK_OPERATIONS (100,000) mixed
// operations against the simulated probe, whose chip runs in real time and
// sends on its serial port all along: go and stop from another thread, go to
// a breakpoint with a pass count, single steps, reads of every memory space,
// a flash download now and then, and a memory reader on a thread of its own.
//
// It fails (exit 1, with the reason) when a stop is not honoured, when
// something is reported done that was not (a go that ended with nobody
// stopping it, a breakpoint's stop elsewhere or after the wrong number of
// passes, a step that ran nothing, a read whose bytes are not the chip's), when
// the peak RSS or the open file descriptors grow after the first thousand
// operations, or when a thread is left behind. It prints its figures.
#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hexfile/intel_hex.h"
#include "ideside/session.h"
#include "simprobe/core8051_target.h"
#include "tests/common/driver_on_simulated_probe.h"
#include "tests/common/sdcc_map.h"

namespace {

using namespace zelkar;
using Clock = std::chrono::steady_clock;

const std::string kProgram = ZELKAR_SOAK_PROGRAM;
// A stop is honoured well within this; a go that outlasts it after a stop is a hang.
constexpr auto kStopBound = std::chrono::seconds(5);
// What the peak RSS may still grow after the first thousand operations.
constexpr long kPeakGrowthKb = 1024;
constexpr std::uint64_t kSettleOperations = 1000;
constexpr std::uint64_t kOperationsPerDownload = 25000;

[[noreturn]] void Fail(std::uint64_t operation, const std::string& what) {
    std::fprintf(stderr, "soak: FAILED at operation %llu: %s\n", static_cast<unsigned long long>(operation),
                 what.c_str());
    std::fflush(stderr);
    std::_Exit(1);  // other threads may be inside the driver
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

int Entries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the one opendir holds
}

// The IDE's side keeps nothing of what the driver tells it; boxes are counted.
class QuietObserver final : public ide::SessionObserver {
public:
    int OnMessageBox(std::uintptr_t, const std::string& text, const std::string&, std::uint32_t) override {
        ++boxes;
        lastBox = text;
        return ZELKAR_ANSWER_OK;
    }
    std::atomic<int> boxes{0};
    std::string lastBox;
};

// The chip's code as the HEX file has it: what every read of CODE must show.
std::array<std::int16_t, 0x10000> ExpectedCode() {
    std::array<std::int16_t, 0x10000> code;
    code.fill(-1);
    const auto read = hexfile::ReadIntelHexFile(kProgram + ".ihx");
    if (!read.ok) Fail(0, read.error);
    for (const auto& record : read.image.records) {
        for (std::size_t i = 0; i < record.data.size(); ++i) code[(record.address + i) & 0xFFFF] = record.data[i];
    }
    return code;
}

bool MatchesCode(const std::array<std::int16_t, 0x10000>& code, std::uint32_t start,
                 const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::int16_t expected = code[(start + i) & 0xFFFF];
        if (expected >= 0 && expected != bytes[i]) return false;
    }
    return true;
}

testing::SimulatedProbeSetup RealTimeChip() {
    testing::SimulatedProbeSetup setup;
    setup.probe.pace = sim::Pace::RealTime;
    setup.probe.recordLink = false;
    setup.target = [] { return std::make_unique<sim::Core8051Target>(); };
    // The soak's own IDE side hands over its cells and starts the session.
    setup.handOverCells = false;
    setup.options = std::nullopt;
    setup.start = false;
    return setup;
}

// Presses the stop button from another thread a moment after the go's
// request reached the chip (as the IDE's button is pressed on a running
// target), and tells whether the go then ended within kStopBound.
class StopButton {
public:
    StopButton(ide::Session& session, const sim::SimulatedProbe& probe)
        : session_(session), probe_(probe), thread_([this] { Run(); }) {}
    ~StopButton() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Arm(std::chrono::microseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
        armed_ = true;
        pressed_ = false;
        goEnded_ = false;
        changed_.notify_all();
    }
    // After the go returned: whether the stop was pressed before it did, and
    // how long the go took to end after it.
    struct Result {
        bool pressedFirst;
        Clock::duration latency;
    };
    Result GoEnded() {
        std::unique_lock lock(mutex_);
        const auto end = Clock::now();
        goEnded_ = true;
        changed_.notify_all();
        const Result result{pressed_, pressed_ ? end - pressedAt_ : Clock::duration{}};
        changed_.wait(lock, [this] { return !armed_; });
        return result;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return quit_ || armed_; });
            if (quit_) return;
            lock.unlock();
            const auto goStarted = Clock::now();
            while (!probe_.Running()) {
                if (Clock::now() - goStarted > kStopBound) {
                    std::fprintf(stderr, "soak: FAILED: a go did not reach the chip\n");
                    std::_Exit(1);
                }
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(delay_);
            lock.lock();
            pressedAt_ = Clock::now();
            pressed_ = true;
            lock.unlock();
            session_.Stop();
            lock.lock();
            if (!changed_.wait_until(lock, pressedAt_ + kStopBound, [this] { return goEnded_; })) {
                std::fprintf(stderr, "soak: FAILED: a go still ran %lld s after its stop\n",
                             static_cast<long long>(kStopBound.count()));
                std::_Exit(1);
            }
            armed_ = false;
            changed_.notify_all();
        }
    }

    ide::Session& session_;
    const sim::SimulatedProbe& probe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::microseconds delay_{0};
    bool armed_ = false, pressed_ = false, goEnded_ = false, quit_ = false;
    Clock::time_point pressedAt_;
    std::thread thread_;
};

struct MemorySpace {
    std::uint8_t space;
    std::uint32_t first, last;
};
constexpr MemorySpace kSpaces[] = {
    {kSpaceCode, 0x0000, 0x7FFF}, {kSpaceXdata, 0x0000, 0x00FF}, {kSpacePdata, 0x00, 0xFF},
    {kSpaceData, 0x00, 0xFF},     {kSpaceIdata, 0x00, 0xFF},
};

struct Figures {
    std::uint64_t goesStopped = 0, breakpointStops = 0, steps = 0, reads = 0, downloads = 0;
    std::uint64_t readerDone = 0, readerRefused = 0, serialBytes = 0;
    Clock::duration longestStop{};
    long peakKbAtSettle = 0, peakKbAtEnd = 0;
    int fdsAtSettle = 0, fdsAtEnd = 0, threadsBefore = 0, threadsDuring = 0, threadsAfter = 0;
};

void Download(ide::Session& session, std::uint64_t operation) {
    std::string error;
    if (!session.Image().LoadHexFile(kProgram + ".ihx", &error)) Fail(operation, error);
    if (session.PrepareDownload() != kDone || session.Download() != kDone) Fail(operation, "the download failed");
    session.Reset();
    session.Refresh();
}

void Soak(std::uint64_t operations, Figures& figures) {
    const auto code = ExpectedCode();
    const auto symbols = testing::ReadSdccMap(kProgram + ".map");
    if (symbols.count("C:_tick") == 0 || symbols.count("DATA:_ticks") == 0) Fail(0, "no _tick or _ticks in the map");
    const std::uint32_t tick = symbols.at("C:_tick");
    const std::uint32_t ticks = symbols.at("DATA:_ticks");

    testing::DriverOnSimulatedProbe driver{RealTimeChip()};
    QuietObserver observer;
    ide::Session session(driver.calls, observer);
    driver.fake.windows().SetHooks(&session.WindowHooks());
    session.HandOverCells();
    session.HandOverOptions("-S1 -B115200 -O1792");
    if (session.Start() != kDone) Fail(0, "the session did not start");
    Download(session, 0);
    ++figures.downloads;

    // The memory reader: CODE against the HEX file, all the time, go or not.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::minstd_rand generator(7);
        std::vector<std::uint8_t> bytes;
        while (!done) {
            const auto start = static_cast<std::uint32_t>(generator() % 0x1000);
            const auto count = static_cast<std::uint32_t>(1 + generator() % 64);
            if (session.ReadMemory(SpaceAddress(kSpaceCode, start), bytes, count) != kDone) {
                ++figures.readerRefused;
            } else if (bytes.size() != count || !MatchesCode(code, start, bytes)) {
                Fail(0, "the reader's CODE read was reported done with other bytes than the chip's");
            } else {
                ++figures.readerDone;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::mt19937 generator(1);
    const auto random = [&generator] { return static_cast<std::uint32_t>(generator()); };
    std::vector<std::uint8_t> bytes;
    {
        StopButton stop(session, *driver.probe);
        figures.threadsDuring = Entries("/proc/self/task");
        for (std::uint64_t op = 1; op <= operations; ++op) {
            const unsigned pick = random() % 100;
            if (op % kOperationsPerDownload == 0) {
                Download(session, op);
                ++figures.downloads;
            } else if (pick < 12) {
                // Go, and stop from another thread a moment later.
                const std::chrono::microseconds delay(random() % 1500);
                stop.Arm(delay);
                session.Go();
                const auto result = stop.GoEnded();
                if (!result.pressedFirst) Fail(op, "a go ended before anyone stopped it");
                if (driver.probe->Running()) Fail(op, "the go returned with the chip still running");
                if (result.latency > figures.longestStop) figures.longestStop = result.latency;
                ++figures.goesStopped;
            } else if (pick < 24) {
                // Go to tick() with a pass count.
                std::vector<std::uint8_t> before, after;
                const bool fromTick = (session.cells.pc & kOffsetMask) == tick;
                if (session.ReadMemory(SpaceAddress(kSpaceData, ticks), before, 1) != kDone) Fail(op, "ticks");
                const auto passes = static_cast<std::int32_t>(1 + random() % 3);
                session.BreakpointInfo(kBpInfoSet, SpaceAddress(kSpaceCode, tick));
                BreakpointRecord& record =
                    session.Breakpoints().Add(kBreakExec, true, SpaceAddress(kSpaceCode, tick), passes);
                session.Go();
                session.BreakpointInfo(kBpInfoKill, SpaceAddress(kSpaceCode, tick));
                session.Breakpoints().Remove(&record);
                if ((session.cells.pc & kOffsetMask) != tick) Fail(op, "a breakpoint's go stopped elsewhere");
                if (session.ReadMemory(SpaceAddress(kSpaceData, ticks), after, 1) != kDone) Fail(op, "ticks");
                const auto rounds = static_cast<std::uint8_t>(after[0] - before[0]);
                if (fromTick && rounds != passes) {
                    Fail(op, "a pass count of " + std::to_string(passes) + " stopped after " + std::to_string(rounds) +
                                 " rounds");
                }
                ++figures.breakpointStops;
            } else if (pick < 44) {
                const std::uint64_t cyclesBefore = driver.probe->ChipCycles();
                if (session.Step(1 + random() % 4) != kDone) Fail(op, "a step failed");
                if (driver.probe->ChipCycles() == cyclesBefore) Fail(op, "a step reported done ran nothing");
                ++figures.steps;
            } else {
                const MemorySpace& space = kSpaces[random() % std::size(kSpaces)];
                const std::uint32_t start = space.first + random() % (space.last - space.first + 1);
                const std::uint32_t count = 1 + random() % std::min<std::uint32_t>(space.last - start + 1, 128);
                if (session.ReadMemory(SpaceAddress(space.space, start), bytes, count) != kDone ||
                    bytes.size() != count) {
                    Fail(op, "a read of space " + std::to_string(space.space) + " failed");
                }
                if (space.space == kSpaceCode && !MatchesCode(code, start, bytes)) Fail(op, "CODE is not the image");
                ++figures.reads;
            }
            if (op % 64 == 0) figures.serialBytes += driver.probe->TakeSerialOutput().size();
            if (observer.boxes != 0) Fail(op, "a message box: " + observer.lastBox);
            if (op == kSettleOperations) {
                figures.peakKbAtSettle = StatusKb("VmHWM");
                figures.fdsAtSettle = Entries("/proc/self/fd");
            }
            if (op % 10000 == 0) {
                std::printf("soak: %llu operations, peak RSS %ld kB\n", static_cast<unsigned long long>(op),
                            StatusKb("VmHWM"));
                std::fflush(stdout);
            }
        }
        figures.peakKbAtEnd = StatusKb("VmHWM");
        figures.fdsAtEnd = Entries("/proc/self/fd");
    }
    done = true;
    reader.join();
    figures.serialBytes += driver.probe->TakeSerialOutput().size();
    session.End();
}

}  // namespace

int main() {
    const char* configured = std::getenv("SOAK_OPERATIONS");
    const std::uint64_t operations = configured != nullptr ? std::strtoull(configured, nullptr, 10) : 100000;
    if (operations < kSettleOperations) {
        std::fprintf(stderr, "soak: SOAK_OPERATIONS is at least %llu\n",
                     static_cast<unsigned long long>(kSettleOperations));
        return 2;
    }
    Figures figures;
    figures.threadsBefore = Entries("/proc/self/task");
    const auto start = Clock::now();
    Soak(operations, figures);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.threadsAfter = Entries("/proc/self/task");

    std::printf("soak: %llu operations in %.1f s\n", static_cast<unsigned long long>(operations), seconds);
    std::printf(
        "  gos stopped from another thread %llu (longest from stop to end %.1f ms),\n"
        "  breakpoint stops %llu, step calls %llu, reads %llu, downloads %llu; the reader's reads done %llu, refused "
        "%llu;\n"
        "  serial bytes from the chip %llu\n",
        static_cast<unsigned long long>(figures.goesStopped),
        std::chrono::duration<double, std::milli>(figures.longestStop).count(),
        static_cast<unsigned long long>(figures.breakpointStops), static_cast<unsigned long long>(figures.steps),
        static_cast<unsigned long long>(figures.reads), static_cast<unsigned long long>(figures.downloads),
        static_cast<unsigned long long>(figures.readerDone), static_cast<unsigned long long>(figures.readerRefused),
        static_cast<unsigned long long>(figures.serialBytes));
    std::printf("  peak RSS %ld kB after %llu operations, %ld kB at the end\n", figures.peakKbAtSettle,
                static_cast<unsigned long long>(kSettleOperations), figures.peakKbAtEnd);
    std::printf("  open fds %d after %llu operations, %d at the end\n", figures.fdsAtSettle,
                static_cast<unsigned long long>(kSettleOperations), figures.fdsAtEnd);
    std::printf("  threads %d before, %d during, %d after\n", figures.threadsBefore, figures.threadsDuring,
                figures.threadsAfter);

    bool ok = true;
    if (figures.peakKbAtEnd - figures.peakKbAtSettle > kPeakGrowthKb) {
        std::printf("soak: FAILED: the peak RSS grew by %ld kB\n", figures.peakKbAtEnd - figures.peakKbAtSettle);
        ok = false;
    }
    if (figures.fdsAtEnd != figures.fdsAtSettle) {
        std::printf("soak: FAILED: file descriptors went from %d to %d\n", figures.fdsAtSettle, figures.fdsAtEnd);
        ok = false;
    }
    if (figures.threadsAfter != figures.threadsBefore) {
        std::printf("soak: FAILED: %d threads left behind\n", figures.threadsAfter - figures.threadsBefore);
        ok = false;
    }
    if (figures.serialBytes == 0) {
        std::printf("soak: FAILED: the chip sent nothing on its serial port\n");
        ok = false;
    }
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

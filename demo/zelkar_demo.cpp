// Plays the IDE for one short session against the native driver library and
// prints each step and what the driver told the host.
#include <zelkar/zelkar_native.h>

#include <cstdio>
#include <string>

#include "hoststandin/fake_host.h"
#include "hoststandin/library_calls.h"
#include "simprobe/core8051_target.h"
#include "simprobe/simulated_hid_bus.h"

namespace {

// Prints what the host has recorded since the last call. The four counters belong to the caller
// and mark how far each list has been printed, so they must be kept from one call to the next and
// the lists must only grow.
void PrintNews(const zelkar::host::FakeHost& host, std::size_t& boxes, std::size_t& outputs, std::size_t& messages,
               std::size_t& callbacks) {
    for (; boxes < host.boxes.size(); ++boxes) {
        std::printf("    message box [%s] %s\n", host.boxes[boxes].caption.c_str(), host.boxes[boxes].text.c_str());
    }
    for (; outputs < host.outputs.size(); ++outputs) std::printf("    output: %s", host.outputs[outputs].text.c_str());
    for (const auto& p : host.progress) {
        // Entries of other jobs print nothing and are dropped by the clear below.
        if (p.job == 1) std::printf("    progress bar: %s\n", p.label.c_str());
    }
    // Progress has no counter, so the list is emptied instead; otherwise the same labels would
    // come out again after the next step. The cast is valid because the host that main passes is
    // not itself const.
    const_cast<zelkar::host::FakeHost&>(host).progress.clear();
    for (; messages < host.messages.size(); ++messages) {
        const auto& m = host.messages[messages];
        if (m.posted) std::printf("    posted to the IDE window: wParam %zu\n", static_cast<std::size_t>(m.wParam));
    }
    for (; callbacks < host.callbacks.size(); ++callbacks) {
        const auto& c = host.callbacks[callbacks];
        // Callbacks with other codes print nothing, but the counter still moves past them.
        if (c.code == 4) {
            std::printf("    command line: %s", c.commandLine.c_str());
        } else if (c.code == 3) {
            std::printf("    register window registered\n");
        }
    }
}

}  // namespace

// Sets up the simulated bus, the port and the host before the first step, then plays the session
// in order: cells, options, connect, download, run, inspect, end. Later steps build on earlier
// ones, such as the stop at 0x0003 that the stepping starts from.
int main() {
    // A simulated probe stands where the USB probe would be; its chip runs
    // in real time at 12 MHz, as a board's would.
    zelkar::sim::SimulatedHidBus bus;
    // Puts another device on the bus, so the probe is not the only one there.
    bus.AddSilentDevice({"sim:mouse", 0x845E, 0x0001, 0x0001});
    zelkar::sim::ProbeSettings settings;
    settings.pace = zelkar::sim::Pace::RealTime;
    auto probe = bus.AddProbe(settings, std::make_unique<zelkar::sim::Core8051Target>());
    // The library is given the address of this local, so it has to live until the port is taken
    // back at the end of main.
    const ZelkarHidPort port = bus.Port();
    zelkar_set_hid_port(&port);

    zelkar::host::LibraryCalls calls;
    zelkar::host::FakeHost host(calls);
    zelkar_set_window_hooks(&host.WindowHooks());
    std::size_t boxes = 0, outputs = 0, messages = 0, callbacks = 0;
    // Prints the title, runs the action, then prints the news, so whatever the driver told the
    // host appears below the action's own lines.
    auto step = [&](const char* what, auto&& action) {
        std::printf("%s\n", what);
        action();
        PrintNews(host, boxes, outputs, messages, callbacks);
    };

    step("IDE hands over its cells (AG_Init 0x0307-0x0312)", [&] { host.HandOverCells(); });
    // ParseOptionString turns this text into comPort 2, baudRate 9600 and optionBits 1792,
    // replacing its defaults.
    step("IDE hands over its options block \"-S2 -B9600 -O1792\" (EnumUv351)", [&] {
        std::printf("    answer: %u\n", host.HandOverOptions("-S2 -B9600 -O1792"));
    });
    step("session start (AG_Init 0x0100)", [&] {
        const unsigned result = calls.AG_Init(0x0100, nullptr);
        std::printf("    answer: %u (%s)\n", result, result == 0 ? "connected" : "not connected");
    });
    // Two digits, a space and the NUL fill the four-character buffer exactly.
    auto hex = [](const std::vector<std::uint8_t>& bytes) {
        std::string text;
        char byte[4];
        for (std::uint8_t b : bytes) {
            std::snprintf(byte, sizeof byte, "%02X ", b);
            text += byte;
        }
        return text;
    };
    // A small 8051 program: count XDATA 0x0010 up for ever.
    //   0000 90 00 10  MOV DPTR,#0010h
    //   0003 E0        MOVX A,@DPTR      <- breakpoint
    //   0004 04        INC A
    //   0005 F0        MOVX @DPTR,A
    //   0006 80 FB     SJMP 0003h
    static const std::uint8_t program[] = {0x90, 0x00, 0x10, 0xE0, 0x04, 0xF0, 0x80, 0xFB};
    step("flash download of an 8-byte program (AG_Init 0x0313, 0x0314)", [&] {
        // The top byte of these addresses selects the memory: 0xFF000000 is CODE 0x0000, and
        // 0x01000010 further down is XDATA 0x0010.
        host.SetImage({{0xFF000000, sizeof program, program, sizeof program}});
        std::printf("    prepare answer %u\n", calls.AG_Init(0x0313, nullptr));
        std::printf("    download answer %u\n", calls.AG_Init(0x0314, nullptr));
    });
    // An 8051 starts at CODE 0x0000 after a reset, so the first go runs the MOV DPTR before it
    // meets the breakpoint.
    step("target reset (AG_Init 0x040D)", [&] { calls.AG_Init(0x040D, nullptr); });
    step("breakpoint at 0x0003 (AG_BpInfo 11), go (AG_GoStep 4) three times", [&] {
        zelkar::AddressRecord at{0xFF000003, 0, 0};
        calls.AG_BpInfo(11, &at);
        // The host has a breakpoint list of its own, so the address is entered there as well as
        // given to the driver.
        host.AddBreakpoint(zelkar::kBreakExec, true, 0xFF000003);
        // One pass of the loop lies between two stops, so the count goes up by one each time. The
        // first stop comes before any increment.
        for (int go = 0; go < 3; ++go) {
            calls.AG_GoStep(4, 0, nullptr);
            std::vector<std::uint8_t> counter;
            host.ReadMemory(0x01000010, counter, 1);
            // The mask drops the memory byte, so 0xFF000003 prints as 0x0003.
            std::printf("    stopped at PC 0x%04X, XDATA 0x0010 = %s\n", host.pcCell & 0xFFFF, hex(counter).c_str());
        }
    });
    step("step two instructions (AG_GoStep 2)", [&] {
        // From 0x0003 the two steps run MOVX A,@DPTR and INC A, one byte each, which leaves the PC
        // at 0x0005.
        calls.AG_GoStep(2, 2, nullptr);
        std::printf("    PC 0x%04X\n", host.pcCell & 0xFFFF);
    });
    step("register window after the stop", [&] {
        for (const std::string& line : host.RegisterWindowLines()) {
            // With position 0, rfind is a test for a prefix: lines that begin with r are left out.
            if (line.rfind("r", 0) != 0) std::printf("    %s\n", line.c_str());
        }
    });
    step("memory window: CODE 0x0000, 8 bytes (AG_MemAcc read)", [&] {
        std::vector<std::uint8_t> bytes;
        const unsigned answer = host.ReadMemory(0xFF000000, bytes, 8);
        std::printf("    answer %u: %s\n", answer, hex(bytes).c_str());
    });
    step("user types 0x5A into register a: refused, the probe cannot write registers", [&] {
        std::printf("    accepted: %s\n", host.EditRegister("a", {0x5A}) ? "yes" : "no");
        for (const std::string& line : host.RegisterWindowLines(false)) {
            // The space in the prefix keeps out registers whose longer names also begin with a.
            if (line.rfind("a ", 0) == 0) std::printf("    %s\n", line.c_str());
        }
    });
    step("feature queries (AG_Init 0x0201-0x0207)", [&] {
        std::string answers;
        // The seven answers are joined without separators and read as one row of digits.
        for (unsigned item = 0x0201; item <= 0x0207; ++item) answers += std::to_string(calls.AG_Init(item, nullptr));
        std::printf("    answers: %s\n", answers.c_str());
    });
    step("history window asks for its count (AG_HistFunc 3)", [&] {
        std::printf("    answer: %u\n", calls.AG_HistFunc(3, 0, 0));
    });
    step("session end (AG_Init 0x040C)", [&] {
        // Counted before the end call, so reports sent while closing the session are not included.
        std::printf("    reports on the link so far: %zu\n", probe->Record().size());
        calls.AG_Init(0x040C, nullptr);
        // Read after the end call, because changed options reach the IDE's project only when the
        // session ends.
        std::printf("    option string in the IDE's block: \"%s\"\n", host.OptionString().c_str());
    });
    // The hooks and the port are taken back while host, port and bus still exist; the library
    // would otherwise be left with pointers to destroyed objects.
    zelkar_set_window_hooks(nullptr);
    zelkar_set_hid_port(nullptr);
    return 0;
}

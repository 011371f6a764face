// A whole debug session in the IDE's 32-bit layout: this program plays the
// IDE through the exports of the test twin of ZELKAR.dll (the same driver and
// Win32 platform, with the simulated probe and its 8051 core inside) under
// Wine. It hands over real 32-bit records, a real window and a cdecl callback,
// downloads an sdcc-built program from its HEX file, breaks on main, goes,
// steps, reads the registers through the register window tables and memory
// of every space, shows a real message box, and ends the session.
//   full_session_test PROGRAMS_FOLDER   (holds counter.ihx and counter.map)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hexfile/intel_hex.h"
#include "ideside/dll_calls.h"
#include "tests/common/fake_host.h"
#include "tests/common/sdcc_map.h"
#include "tests/win32/support/box_answerer.h"
#include "tests/win32/support/check.h"
#include "tests/win32/support/host_window.h"

namespace {

using namespace zelkar;
using namespace zelkar::wintest;

constexpr std::uint32_t kChipId32K = 0x4820;
// End expects this exact text back from the driver, so a changed value must also be one the driver
// writes back character for character.
constexpr char kOptions[] = "-S3 -B57600 -O1792";

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

// Compares whole lines, not parts, which is why Registers tries each text both with and without
// the trailing " *".
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// The steps build on each other. Start fills symbols_, which the later steps read with at(), so a
// missing name would throw. BreakGoStep leaves the target stopped at its second entry to bump,
// with the counter at 0x1235, and Registers and MemorySpaces expect just that state. LimitBox
// counts on the one mark BreakGoStep set on main.
class Session {
public:
    Session(ide::DllCalls& twin, const std::string& programs)
        : twin_(twin), host_(twin), window_(host_), programs_(programs) {}

    bool Start() {
        using Attach = std::uint32_t(__cdecl*)(std::uint32_t);
        // Find gives an untyped export, so the cast has to state the real signature; a wrong
        // calling convention would upset the 32-bit stack. The probe is attached before
        // StartSession, which has to connect to it.
        auto attach = reinterpret_cast<Attach>(twin_.Find("zelkar_twin_attach_probe"));
        if (!Check(attach != nullptr, "the twin exports zelkar_twin_attach_probe")) return false;
        CheckEqual(attach(kChipId32K), 0, "simulated probe attached");

        symbols_ = testing::ReadSdccMap(programs_ + "\\counter.map");
        // These are the four names later steps look up. Checking them here turns a changed program
        // into one clear failure instead of an exception in mid-session.
        if (!Check(symbols_.count("C:_main") && symbols_.count("C:_bump") && symbols_.count("D:_counter") &&
                       symbols_.count("DATA:_last"),
                   "counter.map names main, bump, counter and last")) {
            return false;
        }
        Check(window_.Handle() != nullptr, "the IDE's window exists");
        host_.hostWindow = reinterpret_cast<std::uintptr_t>(window_.Handle());
        host_.HandOverCells();
        CheckEqual(host_.HandOverOptions(kOptions), kFamily8051,
                   "EnumUv351 takes the options block and names the 8051 family");
        // A failed connection returns false and main then skips every other step, End included.
        // The plain checks around it only record their result and let the session go on.
        if (!CheckEqual(host_.StartSession(), 0, "session start connects to the probe")) return false;
        Check(host_.registerWindow.has_value(), "the register window was handed over (callback 3)");
        CheckEqual(static_cast<std::uint32_t>(host_.CommandLines().size()), 1, "one command line at start");
        // The count check above does not stop the run, so the index needs its own guard against an
        // empty list.
        if (!host_.CommandLines().empty()) CheckText(host_.CommandLines()[0], "U $\n", "the command line");
        return true;
    }

    void Download() {
        std::string error;
        if (!Check(host_.LoadImageFromHexFile(programs_ + "\\counter.ihx", &error), "counter.ihx read: " + error)) {
            return;
        }
        CheckEqual(twin_.AG_Init(kInitPrepareDownload, nullptr), 0, "download prepared");
        CheckEqual(twin_.AG_Init(kInitRunDownload, nullptr), 0, "download done");
        const std::string output = host_.AllOutput();
        CheckContains(output, "Flash Erase Done.\n", "erase reported");
        CheckContains(output, "CRC:0x", "CRC reported");
        CheckContains(output, "Flash Write Done", "write reported");
        CheckContains(output, "Flash Verify Done", "verify reported");
        Check(!host_.progress.empty() && host_.progress.back().job == kProgressEnd, "progress ended");

        // The probe's flash, read back through the driver, is the HEX file.
        const hexfile::HexReadResult hex = hexfile::ReadIntelHexFile(programs_ + "\\counter.ihx");
        if (!Check(hex.ok, "HEX file read for comparison")) return;
        std::size_t compared = 0, differing = 0;
        // Goes record by record, so gaps between records are not compared. Each byte that differs
        // adds one to the total.
        for (const hexfile::HexRecord& record : hex.image.records) {
            std::vector<std::uint8_t> flash;
            const std::uint32_t count = static_cast<std::uint32_t>(record.data.size());
            if (host_.ReadMemory(CodeAddress(record.address), flash, count) != 0) ++differing;
            for (std::size_t i = 0; i < count; ++i, ++compared) differing += flash[i] != record.data[i];
        }
        // The lower bound keeps an empty or nearly empty HEX file from passing just because
        // nothing differed.
        Check(compared > 100 && differing == 0, "flash equals the HEX file (" + std::to_string(compared) + " bytes, " +
                                                    std::to_string(differing) + " differ)");
    }

    void BreakGoStep() {
        host_.ResetTarget();
        const std::uint32_t main = Code("C:_main");
        AddressRecord at{main, 0, 0};
        CheckEqual(twin_.AG_BpInfo(kBpInfoSet, &at), 0, "breakpoint marked on main");
        BreakpointRecord& onMain = host_.AddBreakpoint(kBreakExec, true, main);
        CheckEqual(twin_.AG_GoStep(kGoStepGo, 0, nullptr), 0, "go");
        CheckEqual(host_.pcCell, main, "stopped on main");

        CheckEqual(twin_.AG_GoStep(kGoStepStep, 1, nullptr), 0, "step");
        // An 8051 instruction is one to three bytes long, so a step that does not branch moves the
        // PC by 1 to 3: from 0x0100 to 0x0101, 0x0102 or 0x0103. This needs main to begin with an
        // instruction that does not jump or call.
        Check(host_.pcCell > main && host_.pcCell <= main + 3, "one instruction further: " + Hex(host_.pcCell));

        // Clears just the enable bit and keeps the other flags, so the next go can stop only on
        // bump.
        onMain.flags &= ~kBreakEnabled;
        host_.AddBreakpoint(kBreakExec, true, Code("C:_bump"));
        // Stops at the entry of bump, before its body has run, so the counter still has main's
        // 0x1234. The next go runs that body once and stops at the following call, with 0x1235.
        twin_.AG_GoStep(kGoStepGo, 0, nullptr);
        CheckEqual(host_.pcCell, Code("C:_bump"), "stopped on bump");
        CheckEqual(ReadWord(XdataAddress(symbols_.at("D:_counter"))), 0x1234, "XDATA counter as main set it");
        twin_.AG_GoStep(kGoStepGo, 0, nullptr);
        CheckEqual(host_.pcCell, Code("C:_bump"), "stopped on bump again");
        CheckEqual(ReadWord(XdataAddress(symbols_.at("D:_counter"))), 0x1235, "XDATA counter after one bump");
    }

    void Registers() {
        const std::vector<std::string> lines = host_.RegisterWindowLines();
        char pc[32];
        // Uses the plain symbol address, not CodeAddress, and four lower-case digits: an address
        // of 0x62 is looked for as "PC  $ 0x0062".
        std::snprintf(pc, sizeof pc, "PC  $ 0x%04lx", static_cast<unsigned long>(symbols_.at("C:_bump")));
        Check(HasLine(lines, pc) || HasLine(lines, std::string(pc) + " *"), std::string("register window shows ") + pc);
        CheckEqual(static_cast<std::uint32_t>(lines.size()), 21, "21 named register lines");

        std::uint8_t value[4] = {};
        CheckEqual(twin_.AG_RegAcc(kRegRead, kRegisterPc, value), 0, "AG_RegAcc reads the PC");
        // The PC comes back low byte first, and only the first two bytes of the buffer are
        // compared.
        CheckEqual(static_cast<std::uint32_t>(value[0] | value[1] << 8), symbols_.at("C:_bump"), "PC value");

        // sp in the window equals the SFR at 0x81 read as DATA memory.
        const std::uint32_t sp = ReadByte(DataAddress(0x81));
        Check(HasLine(lines, "sp " + Lower(Hex2(sp))) || HasLine(lines, "sp " + Lower(Hex2(sp)) + " *"),
              "register window sp equals SFR 0x81 (" + Hex2(sp) + ")");
        // Inside bump the stack holds the return address into main (low
        // byte first), read through IDATA.
        const std::uint32_t back = ReadByte(IdataAddress(sp - 1)) | ReadByte(IdataAddress(sp)) << 8;
        // The upper bound expects the call of bump to lie within the first 64 bytes of main; a
        // longer main may need a larger one.
        Check(back > symbols_.at("C:_main") && back < symbols_.at("C:_main") + 0x40,
              "IDATA stack holds a return address into main: " + Hex(back));
    }

    void MemorySpaces() {
        const std::uint32_t counter = symbols_.at("D:_counter");
        CheckEqual(ReadByte(DataAddress(symbols_.at("DATA:_last"))), 0x35, "DATA last = low byte of counter");
        // On the 8051 the lower 128 bytes of internal RAM are the same cells whether addressed
        // directly or indirectly, so both spaces must agree.
        CheckEqual(ReadByte(IdataAddress(symbols_.at("DATA:_last"))), 0x35, "IDATA reads the same byte");
        // Page 0 covers XDATA 0x00 to 0xFF, so the counter has to be linked there for this read to
        // meet it.
        CheckEqual(ReadWord(PdataAddress(counter)), 0x1235, "PDATA page 0 reads XDATA");
        // CODE through code 4 (a code view): the first instruction is the
        // reset vector's LJMP.
        std::vector<std::uint8_t> code(3);
        AddressRecord request{0, 0, 3};
        CheckEqual(twin_.AG_MemAcc(kMemReadCode, code.data(), &request, 3), 0, "CODE read by kMemReadCode");
        CheckEqual(code[0], 0x02, "reset vector holds an LJMP");

        // A 300-byte read crosses a 256-byte block.
        std::vector<std::uint8_t> big;
        // Starts as a nonzero value, so the 0 expected below must have been written by the read.
        std::uint32_t error = 0xFFFF;
        // From address 0 the read takes 256 bytes from the first block and 44 from the second.
        CheckEqual(host_.ReadMemory(XdataAddress(0), big, 300, &error), 0, "300 XDATA bytes in two blocks");
        CheckEqual(error, 0, "error word 0");
        CheckEqual(big[counter] | big[counter + 1] << 8, 0x1235, "the counter inside the long read");

        std::uint16_t* word = host_.AttributeWordOf(XdataAddress(counter));
        Check(word != nullptr, "XDATA has attribute words (AG_MemAtt 2)");
    }

    // The breakpoint limit's warning: a real box, owned by the IDE's window,
    // with the driver's GBK text shown as the right characters.
    void LimitBox() {
        // Set up before the marks are made, because a message box holds its caller until somebody
        // answers it.
        BoxAnswerer answerer({"警告"}, IDOK);
        // Four marks plus the one on main make the five allowed, so the mark after the loop is the
        // sixth. A box shown too early would raise the count checked below.
        for (std::uint32_t i = 0; i < 4; ++i) {
            AddressRecord at{CodeAddress(0x0100) + i, 0, 0};
            twin_.AG_BpInfo(kBpInfoSet, &at);
        }
        AddressRecord sixth{CodeAddress(0x0200), 0, 0};
        // The refused call still returns 0, so the box is the only sign of the refusal that is
        // tested here.
        CheckEqual(twin_.AG_BpInfo(kBpInfoSet, &sixth), 0, "a sixth mark is refused with a box");
        const std::vector<SeenBox> seen = answerer.Seen();
        if (CheckEqual(static_cast<std::uint32_t>(seen.size()), 1, "one box shown")) {
            CheckText(seen[0].caption, "警告", "box caption");
            CheckText(seen[0].text, "只能设置5个断点，请退出调试状态，删除超出的断点。", "box text");
        }
    }

    void End() {
        host_.EndSession();
        // A posted message waits in the queue until the window's thread fetches it, so pumping has
        // to come before the count.
        window_.Pump();
        CheckEqual(static_cast<std::uint32_t>(host_.SessionEndMessages()), 1, "one session-end message posted");
        CheckText(host_.OptionString(), kOptions, "options written back into the block");
    }

private:
    std::uint32_t Code(const char* symbol) const { return CodeAddress(symbols_.at(symbol)); }
    // A failed read is recorded as a failed check and the test goes on, with 0 standing in when no
    // byte arrived.
    std::uint32_t ReadByte(std::uint32_t address) {
        std::vector<std::uint8_t> bytes;
        if (host_.ReadMemory(address, bytes, 1) != 0) Check(false, "read of " + Hex(address));
        return bytes.empty() ? 0 : bytes[0];
    }
    // Joins the bytes low first, the order this program stores its words in: 0x34 then 0x12 gives
    // 0x1234.
    std::uint32_t ReadWord(std::uint32_t address) {
        std::vector<std::uint8_t> bytes;
        if (host_.ReadMemory(address, bytes, 2) != 0) Check(false, "read of " + Hex(address));
        return bytes.size() < 2 ? 0 : bytes[0] | bytes[1] << 8;
    }
    static std::string Hex2(std::uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02lX", static_cast<unsigned long>(value));
        return text;
    }
    static std::string Lower(std::string text) {
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Members are built in this order: host_ takes twin_ and window_ takes host_, so moving them
    // would hand over an unbuilt object. Destruction runs backwards, and the window goes before
    // its host.
    ide::DllCalls& twin_;
    host::FakeHost host_;
    HostWindow window_;
    std::string programs_;
    std::map<std::string, std::uint32_t> symbols_;
};

}  // namespace

int main(int argc, char** argv) {
    // Without buffering, lines already printed survive a crash inside the DLL.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 2) {
        std::printf("usage: full_session_test PROGRAMS_FOLDER\n");
        return 2;
    }
    ide::DllCalls twin("ZELKAR_TWIN.dll");
    if (!Check(twin.Loaded(), "ZELKAR_TWIN.dll loaded with its twelve exports: " + twin.Problem())) {
        return Summary();
    }
    // Session keeps a reference to twin, so twin is declared first and outlives it.
    Session session(twin, argv[1]);
    if (session.Start()) {
        session.Download();
        session.BreakGoStep();
        session.Registers();
        session.MemorySpaces();
        session.LimitBox();
        session.End();
    }
    return Summary();
}

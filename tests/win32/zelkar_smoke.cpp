// Loads ZELKAR.dll the way the IDE does (by name, exports looked up by their
// undecorated cdecl names) and checks the answers a session without a probe
// gives. The driver gets no window, so nothing here needs a display.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <zelkar/ide_protocol.h>

#include "tests/win32/support/check.h"

namespace {

using zelkar::wintest::Check;
using zelkar::wintest::CheckEqual;
using zelkar::wintest::Summary;

using InitFn = std::uint32_t(__cdecl*)(std::uint32_t, void*);
using MemAttFn = std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t, void*);
using MemAccFn = std::uint32_t(__cdecl*)(std::uint32_t, std::uint8_t*, void*, std::uint32_t);
using RegAccFn = std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t, void*);
using AllRegFn = std::uint32_t(__cdecl*)(std::uint32_t, void*);
using BpInfoFn = std::uint32_t(__cdecl*)(std::uint32_t, void*);
using BreakFuncFn = void*(__cdecl*)(std::uint32_t, std::uint32_t, void*, void*);
using GoStepFn = std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t, void*);
using HistFuncFn = std::uint32_t(__cdecl*)(std::uint32_t, std::int32_t, std::int32_t);
using SerialFn = std::uint32_t(__cdecl*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
using Uv3CapFn = std::uint32_t(__cdecl*)(std::uint32_t, void*);
using EnumFn = std::uint32_t(__cdecl*)(void*, std::uint32_t);

// A missing export is recorded as a failed check and comes back as null, so the run goes on and
// reports every absent name before main decides whether to call anything. Fn is taken on trust:
// the cast checks neither parameters nor calling convention, so each alias has to match the export
// it is paired with.
template <typename Fn>
Fn Resolve(HMODULE library, const char* name) {
    FARPROC address = GetProcAddress(library, name);
    if (!zelkar::wintest::Check(address != nullptr, std::string("export ") + name + " found")) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

// Thread messages (window 0) waiting for this thread with the given number.
struct Posted {
    int count = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// Drains the queue without waiting, so a message counts only if it was posted before the call. An
// HWND of -1 limits the search to messages that belong to no window, and equal filter bounds pick
// out one number. Because PM_REMOVE takes each message off, the next call counts only what arrived
// since. With several messages, wParam and lParam are those of the last one.
Posted TakePosted(UINT message) {
    Posted posted;
    MSG msg;
    while (PeekMessageA(&msg, reinterpret_cast<HWND>(-1), message, message, PM_REMOVE)) {
        ++posted.count;
        posted.wParam = msg.wParam;
        posted.lParam = msg.lParam;
    }
    return posted;
}

constexpr std::size_t kBlockSize = 1400;
// Leaves 100 bytes, 1300 to 1399, for the option string and the filler behind it.
constexpr std::size_t kOptionAt = 1300;
constexpr char kOptions[] = "-S2 -B9600 -O1024";
// Numbers from WM_APP up are left to applications, so no system message can be mistaken for this
// one.
constexpr UINT kHostMessage = WM_APP + 0x51;

}  // namespace

int main() {
    using namespace zelkar;  // the IDE protocol's names
    // Unbuffered output keeps the lines already printed if a call into the DLL crashes the
    // process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    HMODULE library = LoadLibraryA("ZELKAR.dll");
    if (library == nullptr) {
        Check(false, "LoadLibraryA(ZELKAR.dll): error " + std::to_string(GetLastError()));
        return Summary();
    }

    const auto agInit = Resolve<InitFn>(library, "AG_Init");
    const auto agMemAtt = Resolve<MemAttFn>(library, "AG_MemAtt");
    const auto agMemAcc = Resolve<MemAccFn>(library, "AG_MemAcc");
    const auto agRegAcc = Resolve<RegAccFn>(library, "AG_RegAcc");
    const auto agAllReg = Resolve<AllRegFn>(library, "AG_AllReg");
    const auto agBpInfo = Resolve<BpInfoFn>(library, "AG_BpInfo");
    const auto agBreakFunc = Resolve<BreakFuncFn>(library, "AG_BreakFunc");
    const auto agGoStep = Resolve<GoStepFn>(library, "AG_GoStep");
    const auto agHistFunc = Resolve<HistFuncFn>(library, "AG_HistFunc");
    const auto agSerial = Resolve<SerialFn>(library, "AG_Serial");
    const auto dllUv3Cap = Resolve<Uv3CapFn>(library, "DllUv3Cap");
    const auto enumUv351 = Resolve<EnumFn>(library, "EnumUv351");
    (void)dllUv3Cap;  // runs modal dialogs: resolved only

    // A stdcall build would still resolve under a decorated name; make sure
    // no such second name exists.
    Check(GetProcAddress(library, "_AG_Init@8") == nullptr && GetProcAddress(library, "AG_Init@8") == nullptr,
          "AG_Init has no decorated (stdcall) name");

    // A null pointer here has already been counted as a failure by Resolve, so skipping the calls
    // doesn't hide it. dllUv3Cap is left out because it is never called.
    if (agInit && agMemAtt && agMemAcc && agRegAcc && agAllReg && agBpInfo && agBreakFunc && agGoStep && agHistFunc &&
        agSerial && enumUv351) {
        // The driver posts to window 0, i.e. to this thread's queue; make sure
        // the thread has one.
        MSG msg;
        // Peeking creates the queue as a side effect. The result is ignored, and PM_NOREMOVE
        // leaves the queue's contents alone.
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

        CheckEqual(agInit(kInitHostWindow, nullptr), 0, "AG_Init host window (none)");
        // The message number itself travels in the pointer argument; it is not an address to read
        // from.
        CheckEqual(agInit(kInitHostMessage, reinterpret_cast<void*>(static_cast<std::uintptr_t>(kHostMessage))), 0,
                   "AG_Init host message");

        // The session end writes into block without being handed it again, so the buffer must stay
        // valid between those calls; static storage guarantees that.
        static char block[kBlockSize];
        static char other[kBlockSize];
        std::memset(block, 0x5A, sizeof block);
        // sizeof counts the terminator: 17 characters plus the NUL, 18 bytes.
        std::memcpy(block + kOptionAt, kOptions, sizeof kOptions);
        std::memset(other, 0x5A, sizeof other);
        std::memcpy(other + kOptionAt, "-S9", 4);

        // The calls with other come both before and after the real options block, so a driver that
        // kept the pointer from either code would be caught by the later checks on the two
        // buffers.
        CheckEqual(enumUv351(other, 1), 0, "EnumUv351 code 1");
        CheckEqual(enumUv351(block, kEnumOptionsBlock), kFamily8051, "EnumUv351 options block");
        CheckEqual(enumUv351(other, 3), 0, "EnumUv351 code 3");

        // Feature queries: the driver offers no feature.
        for (std::uint32_t item = kInitFirstFeature; item <= kInitLastFeature; ++item) {
            char what[48];
            std::snprintf(what, sizeof what, "AG_Init feature query 0x%04lX", static_cast<unsigned long>(item));
            CheckEqual(agInit(item, nullptr), 0, what);
        }
        // The neighbours on both sides of the range must answer 0 as well.
        CheckEqual(agInit(kInitFirstFeature - 1, nullptr), 0, "AG_Init item before the feature queries");
        CheckEqual(agInit(kInitLastFeature + 1, nullptr), 0, "AG_Init item after the feature queries");
        Check(TakePosted(kHostMessage).count == 0, "no end-of-session message before the session ends");

        // Spoil the option string: the session end must write it back whole.
        std::memset(block + kOptionAt, 'x', 60);
        CheckEqual(agInit(kInitEndSession, nullptr), 0, "AG_Init session end");
        Check(std::strcmp(block + kOptionAt, kOptions) == 0, "session end writes the option string back at +1300");
        bool around = true;
        // Offsets 0 to 1299 and 1360 to 1399 must still hold the 0x5A filler. The spoiled bytes
        // after the terminator, 1318 to 1359, are not checked.
        for (std::size_t i = 0; i < kOptionAt; ++i) around = around && block[i] == 0x5A;
        for (std::size_t i = kOptionAt + 60; i < kBlockSize; ++i) around = around && block[i] == 0x5A;
        Check(around, "session end leaves the rest of the options block alone");
        Check(std::strcmp(other + kOptionAt, "-S9") == 0, "the block of EnumUv351 code 1/3 is not written");

        // Taking the message also empties the queue, so the count after the next AG_Init call
        // starts from zero.
        const Posted ended = TakePosted(kHostMessage);
        CheckEqual(static_cast<std::uint32_t>(ended.count), 1, "session end posts one message");
        CheckEqual(static_cast<std::uint32_t>(ended.wParam), kMessageSessionEnded, "session-end message wParam");
        CheckEqual(static_cast<std::uint32_t>(ended.lParam), 0, "session-end message lParam");

        // After the end: every item but a start tells the host again.
        CheckEqual(agInit(kInitFirstFeature + 2, nullptr), 0, "feature query after session end");
        CheckEqual(static_cast<std::uint32_t>(TakePosted(kHostMessage).count), 1,
                   "an AG_Init item after session end posts the end message again");

        // Guards after the session end.
        std::uint8_t buffer[16] = {};
        // The 16 matches the size of buffer and the count passed to AG_MemAcc.
        std::uint32_t request[3] = {CodeAddress(0), 0, 16};
        std::uint32_t value[2] = {};
        CheckEqual(agMemAcc(kMemRead, buffer, request, 16), kRefused, "AG_MemAcc after session end");
        CheckEqual(agMemAtt(kMemAttMap, 0, request), kRefused, "AG_MemAtt after session end");
        CheckEqual(agRegAcc(kRegRead, kRegisterR0, value), kRefused, "AG_RegAcc after session end");
        CheckEqual(agAllReg(kRegRead, value), kRefused, "AG_AllReg after session end");
        Check(agBreakFunc(kBreakFuncAdded, 0, request, nullptr) == nullptr,
              "AG_BreakFunc after session end answers NULL");
        // From here the expected answer is a plain 0, not the kRefused that the memory and
        // register exports give.
        CheckEqual(agGoStep(kGoStepStop, 1, nullptr), 0, "AG_GoStep after session end");
        CheckEqual(agBpInfo(kBpInfoQuery, request), 0, "AG_BpInfo after session end");
        CheckEqual(agHistFunc(kHistCount, 0, 0), 0, "AG_HistFunc count");
        CheckEqual(agHistFunc(kHistEntry, 4, 0), 0, "AG_HistFunc entry 4");
        CheckEqual(agSerial(2, 1, 2, 3), 0, "AG_Serial code 2");
        // The queue was last emptied after the feature query, so this covers all the guard calls
        // above. Unlike AG_Init, they must not repeat the end message.
        Check(TakePosted(kHostMessage).count == 0, "refused exports post nothing");
    }

    // Unloading comes last because the resolved pointers are invalid once the DLL is gone.
    Check(FreeLibrary(library) != FALSE, "FreeLibrary");
    return Summary();
}

/*
 * Plays the IDE towards the driver: requests go out through the driver calls with small records
 * built on the stack, and the driver's answers come back as return values, in those records, or
 * through the callback and the window hooks. The hooks find their session by the context pointer,
 * the callback by a process-wide pointer. Both report to the observer first and then do the little
 * the session itself needs, such as keeping the register window's tables, serving image records
 * and counting session ends.
 */
#include "ideside/session.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/common/gbk_text.h"

namespace zelkar::ide {
namespace {

// The session that handed over its cells last: the callback's only way back.
std::atomic<Session*> currentSession{nullptr};

// Some AG_Init codes take a plain number in the pointer argument; going through uintptr_t widens
// it to pointer size before the cast.
template <typename T>
void* AsArgument(T value) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

}  // namespace

// The hooks and the global pointer hold this object's address, which is why a session can't be
// copied.
Session::Session(DriverCalls& driver, SessionObserver& observer) : driver_(driver), observer_(observer) {
    hooks_.context = this;
    hooks_.messageBox = &Session::OnMessageBox;
    hooks_.postMessage = &Session::OnPost;
    hooks_.sendMessage = &Session::OnSend;
    currentSession = this;
}

// Clears the global pointer only if it still names this session: with A made first and B second,
// destroying A leaves B reachable. The local copy is needed because a failed exchange overwrites
// its expected value.
Session::~Session() {
    Session* self = this;
    currentSession.compare_exchange_strong(self, nullptr);
}

void Session::HandOverCells() {
    // Taken again here, since another session may have been constructed or handed over in the
    // meantime.
    currentSession = this;
    driver_.AG_Init(kInitExtensionMenu, &cells.extensionMenu);
    driver_.AG_Init(kInitUpdateFunction, &cells.updateFunction);
    driver_.AG_Init(kInitActiveDialogCell, &cells.activeDialog);
    // The window goes over by value, unlike the cells around it, whose addresses the driver
    // receives: changing cells.window later doesn't reach the driver until the next hand-over.
    driver_.AG_Init(kInitHostWindow, AsArgument(cells.window));
    driver_.AG_Init(kInitBreakpointList, &breakpoints_.head);
    driver_.AG_Init(kInitPcCell, &cells.pc);
    driver_.AG_Init(kInitHostMessage, AsArgument(kHostMessage));
    driver_.AG_Init(kInitHostCallback, reinterpret_cast<void*>(&Session::CallbackThunk));
}

std::uint32_t Session::HandOverOptions(const std::string& optionString) {
    // Clears the whole text area, so a shorter string leaves no tail of an earlier one and the
    // text always ends in a NUL. Bytes before the offset keep what OptionsBlock() callers put
    // there.
    std::memset(optionsBlock_.data() + kOptionStringOffset, 0, optionsBlock_.size() - kOptionStringOffset);
    // What does not fit before the block's end (and its NUL) is cut off.
    const std::size_t room = optionsBlock_.size() - kOptionStringOffset - 1;
    std::memcpy(optionsBlock_.data() + kOptionStringOffset, optionString.data(), std::min(optionString.size(), room));
    return driver_.EnumUv351(optionsBlock_.data(), kEnumOptionsBlock);
}

std::string Session::OptionString() const {
    return reinterpret_cast<const char*>(optionsBlock_.data() + kOptionStringOffset);
}

std::uint32_t Session::GoUntil(TargetAddress address) {
    AddressRecord request{address, 0, 0};
    return driver_.AG_GoStep(kGoStepGoUntil, 0, &request);
}

std::uint32_t Session::BreakpointInfo(BpInfoCode code, TargetAddress address) {
    AddressRecord request{address, 0, 0};
    return driver_.AG_BpInfo(code, &request);
}

std::uint32_t Session::MapMemory(TargetAddress start, std::uint32_t length, std::uint32_t attribute) {
    AddressRecord request{start, 0, length};
    return driver_.AG_MemAtt(kMemAttMap, attribute, &request);
}

std::uint16_t* Session::AttributeWordOf(TargetAddress address) {
    AddressRecord request{address, 0, 0};
    if (driver_.AG_MemAtt(kMemAttWordAddress, 0, &request) != kDone) return nullptr;
    // The driver answers in the request itself: the address field, which held the target address
    // asked about, now holds a host pointer.
    return reinterpret_cast<std::uint16_t*>(request.address);
}

std::uint32_t Session::ReadMemory(TargetAddress address, std::vector<std::uint8_t>& bytes, std::uint32_t count,
                                  std::uint32_t* error) {
    // Sized and zeroed before the call because the driver writes straight into it; after a failed
    // read the vector still has count bytes.
    bytes.assign(count, 0);
    AddressRecord request{address, 0, count};
    const std::uint32_t result = driver_.AG_MemAcc(kMemRead, bytes.data(), &request, count);
    // Copied out whatever the result, so the caller can see the error word of a failed access.
    if (error != nullptr) *error = request.error;
    return result;
}

std::uint32_t Session::WriteMemory(TargetAddress address, const std::vector<std::uint8_t>& bytes,
                                   std::uint32_t* error) {
    // AG_MemAcc takes a non-const buffer for both directions, so it gets a copy and the caller's
    // bytes can't change.
    std::vector<std::uint8_t> copy = bytes;
    const auto count = static_cast<std::uint32_t>(copy.size());
    AddressRecord request{address, 0, count};
    const std::uint32_t result = driver_.AG_MemAcc(kMemWrite, copy.data(), &request, count);
    if (error != nullptr) *error = request.error;
    return result;
}

std::vector<RegisterLine> Session::RegisterLines(bool refresh) {
    if (!registerWindow_) return {};
    return ReadRegisterWindow(*registerWindow_, refresh);
}

bool Session::EditRegister(const std::string& name, const std::uint8_t* value) {
    return registerWindow_ && EditRegisterItem(*registerWindow_, name, value);
}

void Session::PickMenuEntry(int row) {
    // Rows count from 0. The driver must have filled the menu cell, and the row must lie within
    // its table; a row without an action does nothing.
    ExtensionMenuEntry* entry = MenuEntries() + row;
    if (entry->action != nullptr) entry->action(entry);
}

std::intptr_t ZK_CDECL Session::CallbackThunk(std::uint32_t code, void* pointer) {
    Session* session = currentSession;
    return session != nullptr ? session->OnCallback(code, pointer) : 0;
}

std::intptr_t Session::OnCallback(std::uint32_t code, void* pointer) {
    observer_.OnCallback(code, pointer);
    switch (code) {
        case kCallbackProgress: {
            const auto* record = static_cast<const ProgressRecord*>(pointer);
            observer_.OnProgress(record->job, record->percent, record->label);
            break;
        }
        // The descriptor is copied, but the items it points to stay the driver's.
        case kCallbackRegisterWindow: registerWindow_ = *static_cast<const RegisterWindowDescriptor*>(pointer); break;
        case kCallbackNextImageRecord:
            // The record's address travels back as the integer result; the driver passes it in
            // again to get the one after it.
            return reinterpret_cast<std::intptr_t>(image_.Next(static_cast<const ImageRecord*>(pointer)));
        default: break;
    }
    return 0;
}

int Session::OnMessageBox(void* context, std::uintptr_t owner, const char* text, const char* caption,
                          std::uint32_t style) {
    auto* session = static_cast<Session*>(context);
    // A null text or caption becomes an empty string before the conversion.
    return session->observer_.OnMessageBox(owner, GbkToUtf8(text != nullptr ? text : ""),
                                           GbkToUtf8(caption != nullptr ? caption : ""), style);
}

void Session::OnPost(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
    auto* session = static_cast<Session*>(context);
    session->observer_.OnWindowMessage(true, window, message, wParam, lParam);
    // The kind of message is in wParam; the message number isn't looked at. The count goes up
    // before the observer is told, so SessionEnds() already includes this end when read from
    // OnSessionEnded.
    if (wParam == kMessageSessionEnded) {
        ++session->sessionEnds_;
        session->observer_.OnSessionEnded();
    }
}

std::intptr_t Session::OnSend(void* context, std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    auto* session = static_cast<Session*>(context);
    session->observer_.OnWindowMessage(false, window, message, wParam, lParam);
    if (wParam == kMessageOutput || wParam == kMessageOutputDebugMode) {
        // For these kinds lParam is the address of a NUL-terminated text, for serial messages that
        // of a record.
        const std::string raw = reinterpret_cast<const char*>(lParam);
        session->observer_.OnOutput(wParam, raw, GbkToUtf8(raw));
    } else if (wParam == kMessageSerial) {
        session->observer_.OnSerial(*reinterpret_cast<const SerialRecord*>(lParam));
    }
    return 0;
}

}  // namespace zelkar::ide

// What the driver tells the IDE, passed on as it happens: the session keeps
// none of it. Called on whatever thread the driver calls from (a stop from
// another thread may bring texts too).
#pragma once

#include <zelkar/ide_records.h>
#include <zelkar/zelkar_native.h>

#include <cstdint>
#include <string>

namespace zelkar::ide {

class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    // A text for the output window: `kind` is kMessageOutput, or
    // kMessageOutputDebugMode while the probe is in debug mode; `raw` the
    // driver's 8-bit text, `text` the same as UTF-8.
    virtual void OnOutput(std::uintptr_t /*kind*/, const std::string& /*raw*/, const std::string& /*text*/) {}
    // A modal message box (texts as UTF-8): the answer, ZELKAR_ANSWER_OK or
    // ZELKAR_ANSWER_CANCEL.
    virtual int OnMessageBox(std::uintptr_t /*owner*/, const std::string& /*text*/, const std::string& /*caption*/,
                             std::uint32_t /*style*/) {
        return ZELKAR_ANSWER_OK;
    }
    // A progress record: job kProgressStart (with its label), kProgressPercent
    // or kProgressEnd. The label is valid only during the call.
    virtual void OnProgress(std::int32_t /*job*/, std::int32_t /*percent*/, const char* /*label*/) {}
    // What the chip sent on its serial port (the driver's AG_Serial records).
    virtual void OnSerial(const SerialRecord& /*record*/) {}
    // The driver posted a session's end (kMessageSessionEnded).
    virtual void OnSessionEnded() {}

    // Every message to the IDE's window and every call of the IDE's callback
    // as they come, before the session handles them: for a recorder.
    virtual void OnWindowMessage(bool /*posted*/, std::uintptr_t /*window*/, std::uint32_t /*message*/,
                                 std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/) {}
    virtual void OnCallback(std::uint32_t /*code*/, const void* /*pointer*/) {}
};

}  // namespace zelkar::ide

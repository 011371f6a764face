// The driver's way to the IDE from below the exports: text for the output
// window, message boxes and the IDE's callback. The session's host side
// carries them to the IDE's windows; tests keep them.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace zelkar {

class HostChannel {
public:
    // printf-style text for the output window, cut at 2047 characters (what
    // the IDE takes).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    virtual void Output(const char* text) = 0;
    // A box owned by the IDE's window; the answer (kAnswerOk, ...).
    virtual int Box(const char* text, const char* caption, unsigned style) = 0;
    // The IDE's callback (image records, progress, command lines); 0 from a
    // host that never handed one over.
    virtual std::intptr_t CallHost(std::uint32_t code, void* pointer) = 0;

protected:
    ~HostChannel() = default;
};

}  // namespace zelkar

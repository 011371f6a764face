// A small check harness for the Windows test programs: each check counts,
// each failure prints what it was, and the program ends with a summary and
// its exit code (0 only when nothing failed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zelkar::wintest {

struct Tally {
    int passed = 0;
    int failed = 0;
};

inline Tally& Counts() {
    static Tally tally;
    return tally;
}

inline bool Check(bool ok, const std::string& what) {
    if (ok) {
        ++Counts().passed;
    } else {
        ++Counts().failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
    return ok;
}

inline bool CheckEqual(std::uint32_t got, std::uint32_t want, const std::string& what) {
    if (got == want) return Check(true, what);
    char detail[96];
    std::snprintf(detail, sizeof detail, ": got %lu (0x%lX), want %lu (0x%lX)", static_cast<unsigned long>(got),
                  static_cast<unsigned long>(got), static_cast<unsigned long>(want), static_cast<unsigned long>(want));
    return Check(false, what + detail);
}

inline bool CheckText(const std::string& got, const std::string& want, const std::string& what) {
    if (got == want) return Check(true, what);
    return Check(false, what + ": got \"" + got + "\", want \"" + want + "\"");
}

inline bool CheckContains(const std::string& text, const std::string& part, const std::string& what) {
    if (text.find(part) != std::string::npos) return Check(true, what);
    return Check(false, what + ": \"" + part + "\" not in \"" + text + "\"");
}

// Prints "N passed, N failed" and gives the exit code.
inline int Summary() {
    std::printf("%d passed, %d failed\n", Counts().passed, Counts().failed);
    return Counts().failed == 0 ? 0 : 1;
}

}  // namespace zelkar::wintest

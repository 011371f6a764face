// The option string the IDE keeps in the project: any text parses, and what
// the formatter writes back parses to the same options and formats to the
// same text, within the 42 bytes the host's buffer holds.
//
// The input is the option text. Its first 12 bytes are also taken as three
// raw 32-bit options, so the formatter meets every value directly too.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/config/driver_options.h"

namespace {

using zelkar::DriverOptions;
using zelkar::kOptionStringCapacity;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "option_string_fuzzer: %s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

// The grammar written a second way, on the C library's strtol: a '-', one of
// S, B, O in upper case, a decimal number as "%d" reads it (white space, a
// sign, digits), clamped to the 32-bit range; the search goes on at the
// character after the '-'.
DriverOptions ReferenceParse(const char* text) {
    DriverOptions options{1, 115200, 0x700};
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '-') continue;
        std::int32_t* member = p[1] == 'S'   ? &options.comPort
                               : p[1] == 'B' ? &options.baudRate
                               : p[1] == 'O' ? &options.optionBits
                                             : nullptr;
        if (member == nullptr) continue;
        const char* start = p + 2;
        // strtol would also take "0x" prefixes in base 0 and locale spaces;
        // in base 10 and the C locale it reads exactly a "%d" number.
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(start, &end, 10);
        if (end == start) continue;
        *member = static_cast<std::int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    }
    return options;
}

std::string Describe(const DriverOptions& options) {
    char text[64];
    std::snprintf(text, sizeof text, "S=%d B=%d O=%d", static_cast<int>(options.comPort),
                  static_cast<int>(options.baudRate), static_cast<int>(options.optionBits));
    return text;
}

// Formats into a buffer of exactly the capacity with guard bytes after it,
// and checks the guards, the NUL and that nothing was cut off.
std::string FormatChecked(const DriverOptions& options) {
    constexpr std::size_t kGuard = 32;
    constexpr unsigned char kGuardByte = 0xA5;
    unsigned char buffer[kOptionStringCapacity + kGuard];
    std::memset(buffer, kGuardByte, sizeof buffer);
    zelkar::FormatOptionString(options, reinterpret_cast<char*>(buffer));
    for (std::size_t i = kOptionStringCapacity; i < sizeof buffer; ++i) {
        if (buffer[i] != kGuardByte) Fail("the formatter wrote past 42 bytes", Describe(options));
    }
    const void* nul = std::memchr(buffer, '\0', kOptionStringCapacity);
    if (nul == nullptr) Fail("the formatted text has no NUL within 42 bytes", Describe(options));
    const std::string text(reinterpret_cast<const char*>(buffer));

    char whole[128];
    std::snprintf(whole, sizeof whole, "-S%d -B%d -O%d", static_cast<int>(options.comPort),
                  static_cast<int>(options.baudRate), static_cast<int>(options.optionBits));
    if (text != whole) Fail("the formatted text is not the whole \"-S%d -B%d -O%d\"", text);
    return text;
}

void CheckRoundTrip(const DriverOptions& options) {
    const std::string text = FormatChecked(options);
    DriverOptions again{};
    zelkar::ParseOptionString(again, text.c_str());
    if (!(again == options)) Fail("the formatted text parses to other options", text + " -> " + Describe(again));
    if (FormatChecked(again) != text) Fail("formatting the parsed options gives another text", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The host's text is NUL-terminated: it ends at the first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Whatever the members held before, a parse starts from the defaults.
    DriverOptions parsed{-7, -7, -7};
    zelkar::ParseOptionString(parsed, text.c_str());
    const DriverOptions expected = ReferenceParse(text.c_str());
    if (!(parsed == expected)) {
        Fail("the parser disagrees with the grammar",
             text + " -> " + Describe(parsed) + ", expected " + Describe(expected));
    }
    CheckRoundTrip(parsed);

    if (size >= 12) {
        DriverOptions raw{};
        std::memcpy(&raw.comPort, data, 4);
        std::memcpy(&raw.baudRate, data + 4, 4);
        std::memcpy(&raw.optionBits, data + 8, 4);
        CheckRoundTrip(raw);
    }
    return 0;
}

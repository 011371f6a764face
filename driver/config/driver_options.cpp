#include "driver/config/driver_options.h"

#include <climits>
#include <cstdio>

namespace zelkar {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number the way a "%d" scan does: white space skipped, an
// optional sign, digits up to the first non-digit. A number beyond the 32-bit
// range is clamped to INT32_MIN or INT32_MAX, as strtol clamps to its range,
// so "-O99999999999" sets every bit it can rather than some wrapped value.
bool ScanDecimal(const char* text, std::int32_t& value) {
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    if (!IsDigit(*text)) return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
    for (; IsDigit(*text); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > limit) magnitude = limit;  // keep reading the digits, stay clamped
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

void ParseOptionString(DriverOptions& options, const char* text) {
    options = DriverOptions{1, 115200, OPT_FLASH_MASK};
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '-') continue;
        std::int32_t* member = nullptr;
        switch (p[1]) {
            case 'S': member = &options.comPort; break;
            case 'B': member = &options.baudRate; break;
            case 'O': member = &options.optionBits; break;
            default: break;
        }
        std::int32_t value;
        if (member != nullptr && ScanDecimal(p + 2, value)) *member = value;
        // The search goes on at the letter, so "--S3" still finds "-S3" and a
        // minus sign of a number starts a token that a digit then ends.
    }
}

void FormatOptionString(const DriverOptions& options, char* buffer) {
    std::snprintf(buffer, kOptionStringCapacity, "-S%d -B%d -O%d", static_cast<int>(options.comPort),
                  static_cast<int>(options.baudRate), static_cast<int>(options.optionBits));
}

}  // namespace zelkar

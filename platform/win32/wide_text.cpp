/*
 * Converts between 8-bit text in a given code page and UTF-16, with one helper for each direction
 * and thin wrappers that fix the code page. Each helper calls the system twice, first for the
 * length and then to fill a string of that size. Empty input, or a failed length call, gives an
 * empty string.
 */
#include "platform/win32/wide_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zelkar {
namespace {

constexpr UINT kGbk = 936;

std::wstring ToWide(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminator is counted and embedded zeros survive. A
    // two-byte GBK character gives length 1.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The last two arguments must be null for CP_UTF8, or the call fails.
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace

std::wstring WideFromGbk(const std::string& gbk) { return ToWide(kGbk, gbk); }
std::string GbkFromWide(const std::wstring& wide) { return FromWide(kGbk, wide); }
std::wstring WideFromUtf8(const std::string& utf8) { return ToWide(CP_UTF8, utf8); }
std::string Utf8FromWide(const std::wstring& wide) { return FromWide(CP_UTF8, wide); }
std::wstring WideFromAnsi(const std::string& ansi) { return ToWide(CP_ACP, ansi); }

}  // namespace zelkar

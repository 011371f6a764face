/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Utf8 joins surrogate pairs and hands
 * each code point to AppendUtf8; Utf16 checks each sequence and splits large values into pairs
 * again. Text with lone surrogates survives the round trip only if both calls are given Kept.
 */
#include "installer/posix/utf8_text.h"

namespace zelkar::installer {

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Utf8(const std::u16string& text, LoneSurrogates lone) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment skips the
            // low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsSurrogate(c) && lone == LoneSurrogates::Replaced) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Only well-formed UTF-8 decodes: an overlong form, a value past U+10FFFF
// or a stray byte each become U+FFFD (and a surrogate, unless kept), so two
// different byte strings never read as the same text (TOOLS.INI entries are
// matched by it).
std::u16string Utf16(const std::string& text, LoneSurrogates lone) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Counts the bytes that follow the lead. 0x80 to 0xBF are continuation bytes, 0xC0 and
        // 0xC1 could only start overlong forms, and from 0xF5 on values pass U+10FFFF, so these
        // give -1.
        const int extra = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, below 0x800, and is refused. Two-byte forms need no bound, as
        // leads start at 0xC2.
        const char32_t smallest = extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0;
        valid = valid && c >= smallest && c <= 0x10FFFF && (lone == LoneSurrogates::Kept || !IsSurrogate(c));
        if (!valid) {
            out += u'\uFFFD';
            // Moves one byte only, so a valid character right after a broken lead is still read.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace zelkar::installer

/*
 * Converts text between character sets with iconv, putting a mark in place of bytes it cannot
 * read.
 */
#include "platform/common/gbk_text.h"

#include <iconv.h>

#include <cerrno>

namespace zelkar {
namespace {

std::string Convert(const char* to, const char* from, const std::string& input) {
    iconv_t converter = iconv_open(to, from);
    // With no converter for this pair the text goes back unconverted.
    if (converter == reinterpret_cast<iconv_t>(-1)) return input;
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    while (inLeft > 0) {
        // iconv moves in and out past what it has converted, so after an error both stand at the
        // offending byte and the loop resumes there.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A byte that is not valid in the source set is shown as '?' and skipped.
        if (outLeft == 0) break;
        *out++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) { return Convert("UTF-8", "GBK", gbk); }

}  // namespace zelkar

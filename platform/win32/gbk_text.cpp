// GBK to UTF-8 through the system's code page 936 tables.
#include "platform/common/gbk_text.h"

#include "platform/win32/wide_text.h"

namespace zelkar {

std::string GbkToUtf8(const std::string& gbk) { return Utf8FromWide(WideFromGbk(gbk)); }

}  // namespace zelkar

// TOOLS.INI edited as the Windows profile functions edit it.
#include <gtest/gtest.h>

#include "installer/posix/profile_text.h"

namespace zelkar::installer {
namespace {

TEST(ProfileText, Reading) {
    const std::string ini =
        "TOP=outside\r\n[C51]\r\n  TDRV0 =  BIN\\A.DLL (\"A\")  \r\nQuoted=\"in quotes\"\r\nBare\r\n"
        "[  uv2 ]\r\ncdb0=x\r\n";
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"C51", "TDRV0", "BIN\\A.DLL (\"A\")"},  // trimmed, inner quotes kept
        {"c51", "tdrv0", "BIN\\A.DLL (\"A\")"},
        {"C51", "Quoted", "in quotes"},  // one pair of enclosing quotes goes
        {"C51", "Bare", ""},
        {"C51", "CDB0", std::nullopt},  // keys belong to their section
        {"UV2", "CDB0", "x"},
        {"ARM", "TDRV0", std::nullopt},
        {"C51", "TOP", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadProfileValue(ini, c.section, c.key), c.value) << c.section << c.key;
}

TEST(ProfileText, Writing) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"a new file", "", "[C51]\r\nK=v\r\n"},
        {"a new section at the end, in the file's line ends", "[A]\nX=1", "[A]\nX=1\n[C51]\nK=v\n"},
        {"a new key after the section's last line", "[C51]\r\nA=1\r\n\r\n[B]\r\n",
         "[C51]\r\nA=1\r\nK=v\r\n\r\n[B]\r\n"},
        {"a key in an empty section", "[C51]\r\n[B]\r\n", "[C51]\r\nK=v\r\n[B]\r\n"},
        {"a present key replaced on its line", "[C51]\r\n k = old \r\nA=1\r\n", "[C51]\r\nK=v\r\nA=1\r\n"},
        {"comments and other sections untouched", ";note\r\n[X]\r\nK=keep\r\n[c51]\r\n",
         ";note\r\n[X]\r\nK=keep\r\n[c51]\r\nK=v\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WriteProfileValue(c.before, "C51", "K", "v"), c.after) << c.what;
}

}  // namespace
}  // namespace zelkar::installer

// TOOLS.INI edited as the Windows profile functions edit it.
#include <gtest/gtest.h>

#include "installer/posix/profile_text.h"
#include "tests/common/profile_reading_cases.h"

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
        {" C51 ", " TDRV0 ", "BIN\\A.DLL (\"A\")"},  // the names asked for are trimmed
        {"C51", "Quoted", "in quotes"},              // one pair of enclosing quotes goes
        {"C51", "Bare", ""},
        {"C51", "CDB0", std::nullopt},  // keys belong to their section
        {"UV2", "CDB0", "x"},
        {"ARM", "TDRV0", std::nullopt},
        {"C51", "TOP", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadProfileValue(ini, c.section, c.key), c.value) << c.section << c.key;
}

// Files the fuzzer found read otherwise than Wine's profile functions, under
// which Keil runs on Linux, read them: the installer then wrote its keys
// where Keil does not look. The Windows tests check the same table against
// Wine.
TEST(ProfileText, ReadingAsTheProfileFunctionsDo) {
    for (const testing::ProfileReadingCase& c : testing::kProfileReadingCases) {
        EXPECT_EQ(ReadProfileValue(c.ini, c.section, "K").value_or(""), c.value) << c.what;
    }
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
        {"the section after a byte-order mark is found, the mark kept", "\xEF\xBB\xBF[C51]\r\nA=1\r\n",
         "\xEF\xBB\xBF[C51]\r\nA=1\r\nK=v\r\n"},
        {"a header's name is trimmed", "[ C51 ]\r\nK=old\r\n", "[ C51 ]\r\nK=v\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WriteProfileValue(c.before, "C51", "K", "v"), c.after) << c.what;
    EXPECT_EQ(WriteProfileValue("", " C51 ", " K ", "v"), "[C51]\r\nK=v\r\n") << "names are written trimmed";
}

}  // namespace
}  // namespace zelkar::installer

// TOOLS.INI files and what the profile functions read from them, for the
// Linux installer's reader (native tests) and for Wine's
// GetPrivateProfileString, which Keil uses on Linux (Windows tests): the
// same table holds both to one behaviour. Each reads key K with an empty
// default, so a missing key reads "".
#pragma once

#include <string>

namespace zelkar::testing {

struct ProfileReadingCase {
    const char* what;
    std::string ini;
    const char* section;
    const char* value;
};

inline const ProfileReadingCase kProfileReadingCases[] = {
    {"names match without regard to case", "[c51]\r\nk=v\r\n", "C51", "v"},
    {"a key and its value are trimmed", "[C51]\r\n  K  =  v w  \r\n", "C51", "v w"},
    {"one pair of enclosing quotes goes", "[C51]\r\nK=\"v\"\r\n", "C51", "v"},
    {"the first section of a name counts", "[C51]\r\nA=1\r\n[C51]\r\nK=v\r\n", "C51", ""},
    {"the first key of a name counts", "[C51]\r\nK=v\r\nK=w\r\n", "C51", "v"},
    {"line ends of either kind", "[C51]\nK=v\n", "C51", "v"},
    {"a UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[C51]\r\nK=v\r\n", "C51", "v"},
    {"spaces inside the brackets do not count", "[ C51 ]\r\nK=v\r\n[C51]\r\nK=w\r\n", "C51", "v"},
    {"the name runs to the last ']'", "[C51]x]\r\nK=v\r\n[C51]\r\nK=w\r\n", "C51", "w"},
    {"the name runs to the last ']', asked for", "[C51]x]\r\nK=v\r\n", "c51]X", "v"},
    {"^Z is a space", "\x1a[C51]\x1a\r\n\x1aK\x1a=\x1av\x1a\r\n", "C51", "v"},
    {"the names asked for are trimmed", "[C51]\r\nK=v\r\n", " C51 ", "v"},
    {"a NUL ends a name and a value", std::string("[C51]\r\nK\0x=v\0w\r\n", 16), "C51", "v"},
    {"a nameless section is no section", "[]\r\nK=v\r\n", "", ""},
};

}  // namespace zelkar::testing

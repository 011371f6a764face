// The tokens of a C expression as the debugger reads them: numbers,
// character constants, names and operators, each with the column it
// starts at for error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkar::debug::detail {

struct Token {
    enum class Kind { Number, Character, Name, Operator, End };
    Kind kind = Kind::End;
    std::string text;         // as written; a Character's without its quotes
    std::uint64_t value = 0;  // a Character's value
    std::size_t column = 0;   // from 1
    std::size_t end = 0;      // the column after it
};

// The tokens, ending with an End token; nullopt with "... at column N"
// in *error for a character no C expression has or an unfinished
// character constant.
std::optional<std::vector<Token>> Tokenize(std::string_view text, std::string* error);

// How an error message names a token: "\"->\"", "the end".
std::string Describe(const Token& token);

}  // namespace zelkar::debug::detail

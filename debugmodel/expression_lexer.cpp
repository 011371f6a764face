/*
 * Cuts an expression's text into tokens in one pass from left to right. Tokenize skips white
 * space, looks at the next character to choose between name, number, character constant and
 * operator, and moves on past what it took. The helpers find where a number ends and what an
 * escape stands for; whether a number's digits make sense is left to the parser. A finished list
 * ends with an End token, and the first bad character or constant stops the pass with a message.
 */
#include "debugmodel/expression_lexer.h"

#include <cctype>

#include "debugmodel/expression.h"

namespace zelkar::debug::detail {
namespace {

// The cast matters: isalpha and isalnum are undefined for a negative char, which a byte above 0x7F
// can be.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Longest first, so "->" is not "-" then ">".
constexpr std::string_view kOperators[] = {"->", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "++", "--",
                                           "+",  "-",  "*",  "/",  "%",  "&",  "|",  "^",  "~",  "!",  "<",
                                           ">",  "(",  ")",  "[",  "]",  ".",  "=",  ",",  "?",  ":"};

std::string At(std::size_t column) { return " at column " + std::to_string(column); }

// A number runs on through letters, digits and dots ("0x1F", "10UL",
// "1.5e3"), and through the sign of a decimal exponent.
std::size_t NumberEnd(std::string_view text, std::size_t at) {
    const bool hex = text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
    std::size_t end = at;
    while (end < text.size()) {
        const char c = text[end];
        // In "1e+5" the sign belongs to the number, but in "0x1E+5" the E is a digit and the plus
        // an operator. Reading text[end - 1] needs no bounds check, as a number starts with a
        // digit or a dot and never with a sign.
        const bool exponentSign = (c == '+' || c == '-') && !hex && (text[end - 1] == 'e' || text[end - 1] == 'E');
        if (IsNamePart(c) || c == '.' || exponentSign) {
            ++end;
        } else {
            break;
        }
    }
    return end;
}

// The escape after a backslash at text[at]; *next is where the constant
// goes on.
std::optional<std::uint64_t> Escape(std::string_view text, std::size_t at, std::size_t* next) {
    if (at >= text.size()) return std::nullopt;
    const char c = text[at];
    *next = at + 1;
    switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case '\\':
        case '\'':
        case '"':
        case '?': return std::uint64_t(static_cast<unsigned char>(c));
        case 'x': {
            std::uint64_t value = 0;
            std::size_t end = at + 1;
            // At most two digits are taken: at is the x, so end stops at at + 3. In '\x41' they
            // give 4 * 16 + 1 = 65.
            while (end < text.size() && HexDigit(text[end]) >= 0 && end < at + 3) {
                value = value * 16 + std::uint64_t(HexDigit(text[end++]));
            }
            if (end == at + 1) return std::nullopt;
            *next = end;
            return value;
        }
        default:
            if (IsOctal(c)) {
                std::uint64_t value = 0;
                std::size_t end = at;
                while (end < text.size() && IsOctal(text[end]) && end < at + 3) {
                    value = value * 8 + std::uint64_t(text[end++] - '0');
                }
                *next = end;
                // Three octal digits can exceed a byte: \777 is 511 and becomes 255.
                return value & 0xFF;
            }
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<Token>> Tokenize(std::string_view text, std::string* error) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        Token token;
        token.column = at + 1;
        // Empty or blank text is no error here; it yields the End token alone.
        if (at == text.size()) {
            token.end = token.column;
            tokens.push_back(token);
            return tokens;
        }
        const char c = text[at];
        if (IsNameStart(c)) {
            std::size_t end = at;
            while (end < text.size() && IsNamePart(text[end])) ++end;
            token.kind = Token::Kind::Name;
            token.text = std::string(text.substr(at, end - at));
            at = end;
        } else if (IsDigit(c) || (c == '.' && at + 1 < text.size() && IsDigit(text[at + 1]))) {
            // A dot starts a number only with a digit after it, so ".5" is one token while the dot
            // in "p.x" is left to the operators.
            const std::size_t end = NumberEnd(text, at);
            token.kind = Token::Kind::Number;
            token.text = std::string(text.substr(at, end - at));
            at = end;
        } else if (c == '\'') {
            std::size_t next = at + 1;
            std::optional<std::uint64_t> value;
            if (next < text.size() && text[next] == '\\') {
                value = Escape(text, next + 1, &next);
                if (!value) {
                    *error = "bad escape in a character constant" + At(token.column);
                    return std::nullopt;
                }
            } else if (next < text.size() && text[next] != '\'') {
                // Through unsigned char, a byte above 0x7F gives 128 to 255 and no negative value.
                // An empty '' never gets here, so its value stays unset and the next test refuses
                // it.
                value = static_cast<unsigned char>(text[next++]);
            }
            if (!value || next >= text.size() || text[next] != '\'') {
                *error = "unfinished character constant" + At(token.column);
                return std::nullopt;
            }
            token.kind = Token::Kind::Character;
            // The text keeps the escape as written, while value holds what it means: for '\n' a
            // backslash and an n, and 10.
            token.text = std::string(text.substr(at + 1, next - at - 1));
            token.value = *value;
            at = next + 1;
        } else {
            for (const std::string_view op : kOperators) {
                if (text.substr(at, op.size()) == op) {
                    token.kind = Token::Kind::Operator;
                    token.text = std::string(op);
                    break;
                }
            }
            // The kind starts as End, so anything but Operator here means that no table entry
            // matched.
            if (token.kind != Token::Kind::Operator) {
                const bool printable = static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
                *error = (printable ? "unexpected character \"" + std::string(1, c) + "\""
                                    : std::string("unexpected byte")) +
                         At(token.column);
                return std::nullopt;
            }
            at += token.text.size();
        }
        // at is already past the token and columns count from 1: a two-letter name at index 0 gets
        // column 1 and end 3.
        token.end = at + 1;
        tokens.push_back(std::move(token));
    }
}

std::string Describe(const Token& token) {
    switch (token.kind) {
        case Token::Kind::End: return "the end";
        case Token::Kind::Character: return QuotedExcerpt(token.text, '\'');
        default: return QuotedExcerpt(token.text);
    }
}

}  // namespace zelkar::debug::detail

// A request's fields read as the protocol types them. nlohmann's own
// conversions take 1.5 or true for a line and wrap -1 or 2^64 into range;
// these refuse them and say which field is wrong and what it should be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zelkar::dap {

// A field that is there but not what the request needs: the handler stops
// and the request is answered with the text. It is one of nlohmann's
// exceptions, so whatever serves a handler and catches those (the run
// thread serving held requests too) answers it instead of dying of it.
class ArgumentProblem : public nlohmann::json::exception {
public:
    explicit ArgumentProblem(const std::string& what) : exception(0, what.c_str()) {}
};

// The request's "arguments": an empty object when absent.
const nlohmann::json& ArgumentsOf(const nlohmann::json& request);

// A whole number from low to high. Absent (or null): the fallback, or a
// problem when the field is required.
long long IntegerField(const nlohmann::json& object, const char* name, long long low, long long high,
                       std::optional<long long> fallback = std::nullopt);
std::string StringField(const nlohmann::json& object, const char* name,
                        std::optional<std::string> fallback = std::nullopt);
bool BoolField(const nlohmann::json& object, const char* name, bool fallback);
// An object field (e.g. "source"); an empty object when absent and not required.
const nlohmann::json& ObjectField(const nlohmann::json& object, const char* name, bool required);
// An array field (e.g. "breakpoints"); an empty array when absent.
const nlohmann::json& ArrayField(const nlohmann::json& object, const char* name);

// A breakpoint's "line", counted from 1 whatever the client counts from;
// nullopt with *problem (the breakpoint's answer) for a number that is no
// line: a fraction, a negative, beyond 32 bits, not a number at all.
std::optional<unsigned> BreakpointLine(const nlohmann::json& breakpoint, bool linesStartAt1, std::string* problem);
// A code address moved by the breakpoint's "offset"; nullopt with *problem
// when that is no whole number or leads outside code memory.
std::optional<std::uint16_t> CodeAddressAtOffset(std::uint32_t address, const nlohmann::json& breakpoint,
                                                 std::string* problem);

// A message's "seq" when it is a whole number, else 0: what a response
// echoes as its request_seq, wide enough for any number a client sends.
nlohmann::json SeqOf(const nlohmann::json& message);

}  // namespace zelkar::dap

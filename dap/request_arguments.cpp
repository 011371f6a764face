/*
 * Turns the JSON fields of a request into checked C++ values. The field readers look a name up
 * with Find, which treats an absent field, a null and a parent that is no object alike; they then
 * fall back or throw an ArgumentProblem that quotes the name and shows the value. The two
 * breakpoint helpers catch that exception and hand its text back through *problem, so one bad
 * breakpoint does not end the whole request.
 */
#include "dap/request_arguments.h"

#include <algorithm>
#include <limits>

namespace zelkar::dap {

namespace {

using Json = nlohmann::json;

// The value as the client wrote it, cut short: it goes into an error text.
std::string Shown(const Json& value) {
    // Without the replace handler, dump throws on text that is not UTF-8, and the error about the
    // field would be lost.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Up to 40 bytes stay whole; a 50-byte text becomes its first 37 bytes and three dots.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// The pointer leads into `object`, so it is good only while that lives unchanged.
const Json* Find(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

const Json& ArgumentsOf(const Json& request) { return ObjectField(request, "arguments", false); }

long long IntegerField(const Json& object, const char* name, long long low, long long high,
                       std::optional<long long> fallback) {
    const Json* value = Find(object, name);
    if (value == nullptr) {
        // The fallback is returned as it is, without a check against low and high.
        if (fallback) return *fallback;
        throw ArgumentProblem(Quoted(name) + " is missing");
    }
    const auto wrong = [&] {
        return ArgumentProblem(Quoted(name) + " is a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not " + Shown(*value));
    };
    // The parser stores numbers without a minus sign as unsigned, so an ordinary 12 takes this
    // branch and -3 the signed one below.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // The comparison with the largest long long comes before the casts: 2^64 - 1 would
        // otherwise turn into -1 and could pass a range that allows negatives.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ||
            static_cast<long long>(number) > high || static_cast<long long>(number) < low) {
            throw wrong();
        }
        return static_cast<long long>(number);
    }
    if (!value->is_number_integer()) throw wrong();  // a fraction, an exponent, 2^64 and more, or no number
    const auto number = value->get<long long>();
    if (number < low || number > high) throw wrong();
    return number;
}

std::string StringField(const Json& object, const char* name, std::optional<std::string> fallback) {
    const Json* value = Find(object, name);
    if (value == nullptr) {
        if (fallback) return *fallback;
        throw ArgumentProblem(Quoted(name) + " is missing");
    }
    if (!value->is_string()) throw ArgumentProblem(Quoted(name) + " is a text, not " + Shown(*value));
    return value->get<std::string>();
}

bool BoolField(const Json& object, const char* name, bool fallback) {
    const Json* value = Find(object, name);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) throw ArgumentProblem(Quoted(name) + " is true or false, not " + Shown(*value));
    return value->get<bool>();
}

const Json& ObjectField(const Json& object, const char* name, bool required) {
    // Static, because a reference to it is returned and must outlive the call. A field that is
    // found is returned as a reference into `object`.
    static const Json kEmpty = Json::object();
    const Json* value = Find(object, name);
    if (value == nullptr) {
        if (required) throw ArgumentProblem(Quoted(name) + " is missing");
        return kEmpty;
    }
    if (!value->is_object()) throw ArgumentProblem(Quoted(name) + " is an object, not " + Shown(*value));
    return *value;
}

const Json& ArrayField(const Json& object, const char* name) {
    static const Json kEmpty = Json::array();
    const Json* value = Find(object, name);
    if (value == nullptr) return kEmpty;
    if (!value->is_array()) throw ArgumentProblem(Quoted(name) + " is a list, not " + Shown(*value));
    return *value;
}

std::optional<unsigned> BreakpointLine(const Json& breakpoint, bool linesStartAt1, std::string* problem) {
    // Counting from 1 accepts 1 to 0x7FFFFFFF and adds nothing; counting from 0 accepts 0 to
    // 0x7FFFFFFE and adds 1, so a client's 41 becomes 42. Both give the same range of results.
    const long long first = linesStartAt1 ? 1 : 0;
    try {
        return static_cast<unsigned>(IntegerField(breakpoint, "line", first, 0x7FFFFFFE + first) + (1 - first));
    } catch (const ArgumentProblem& wrong) {
        *problem = wrong.what();
        return std::nullopt;
    }
}

std::optional<std::uint16_t> CodeAddressAtOffset(std::uint32_t address, const Json& breakpoint, std::string* problem) {
    try {
        const long long offset = IntegerField(breakpoint, "offset", std::numeric_limits<long long>::min(),
                                              std::numeric_limits<long long>::max(), 0);
        // The clamp keeps the sum from overflowing and still leaves a 16-bit address outside code
        // memory: 0x0100 with an offset of 10^12 becomes 0x20100 and is refused, while -0x10 gives
        // 0x00F0.
        const long long at = static_cast<long long>(address) + std::clamp(offset, -0x20000LL, 0x20000LL);
        if (at >= 0 && at <= 0xFFFF) return static_cast<std::uint16_t>(at);
        *problem = "the offset leads outside code memory (0x0000 to 0xFFFF)";
    } catch (const ArgumentProblem& wrong) {
        *problem = wrong.what();
    }
    return std::nullopt;
}

Json SeqOf(const Json& message) {
    if (!message.is_object()) return 0;
    const auto seq = message.find("seq");
    if (seq == message.end() || !seq->is_number_integer()) return 0;
    return *seq;
}

}  // namespace zelkar::dap

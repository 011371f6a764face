/*
 * Cuts a byte stream into messages framed by Content-Length headers. Each call of Next scans the
 * buffer from its start and gives a message's body, an error text for headers it could not use, or
 * nullopt when more bytes are needed. What has been dealt with is erased, so the next call begins
 * behind it.
 */
#include "dap/message_reader.h"

#include <cctype>
#include <charconv>

namespace zelkar::dap {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The result points into the caller's text. Cutting '\r' at the end makes a "\r\n" line read like
// a "\n" one.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<MessageReader::Message> MessageReader::Next() {
    // Headers end at an empty line; "\r\n" is what clients send, a bare "\n"
    // is taken too.
    std::size_t headerEnd = std::string::npos, bodyStart = 0;
    for (std::size_t from = 0;;) {
        const std::size_t newline = buffer_.find('\n', from);
        if (newline == std::string::npos) break;
        if (Trimmed(std::string_view(buffer_).substr(from, newline - from)).empty()) {
            headerEnd = from;
            bodyStart = newline + 1;
            break;
        }
        from = newline + 1;
    }
    if (headerEnd == std::string::npos) {
        if (buffer_.size() > std::size_t{64} * 1024) {
            buffer_.clear();
            return Message{{}, "a message header without an end: dropped"};
        }
        return std::nullopt;
    }
    if (headerEnd == 0) {  // a stray blank line between messages
        buffer_.erase(0, bodyStart);
        return Next();
    }
    std::optional<std::size_t> length;
    std::string error;
    // A view into buffer_, not to be used after the erase calls below.
    std::string_view headers = std::string_view(buffer_).substr(0, headerEnd);
    while (!headers.empty()) {
        const std::size_t newline = headers.find('\n');
        const std::string_view line = Trimmed(headers.substr(0, newline));
        headers = newline == std::string_view::npos ? std::string_view() : headers.substr(newline + 1);
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a header line without ':'";
            continue;
        }
        if (!SameLetters(Trimmed(line.substr(0, colon)), "Content-Length")) continue;  // Content-Type and others
        const std::string_view value = Trimmed(line.substr(colon + 1));
        std::size_t n = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be digits: "12a" stops early, while "-5" or a number too large for
        // size_t fails in from_chars.
        if (status != std::errc() || end != value.data() + value.size()) {
            error = "Content-Length is not a number";
        } else if (n > kMaxMessageBytes) {
            error = "Content-Length " + std::to_string(n) + " is more than a message may hold";
        } else {
            length = n;
        }
    }
    // An error counts only when no usable length was read; of several good Content-Length lines
    // the last holds.
    if (!length) {
        buffer_.erase(0, bodyStart);
        return Message{{}, error.empty() ? "a message without Content-Length" : error};
    }
    // Nothing is erased while the body is incomplete, so the next call parses the headers again.
    // After "Content-Length: 5\r\n\r\n" the body starts at 21: with 24 bytes buffered it waits,
    // with 26 it gives the message.
    if (buffer_.size() - bodyStart < *length) return std::nullopt;
    Message message{buffer_.substr(bodyStart, *length), {}};
    buffer_.erase(0, bodyStart + *length);
    return message;
}

}  // namespace zelkar::dap

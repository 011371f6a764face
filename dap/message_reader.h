// The Debug Adapter Protocol's framing on a byte stream: "Content-Length: N"
// header lines, an empty line, then N bytes of JSON. Bytes go in as they
// arrive; whole messages come out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelkar::dap {

class MessageReader {
public:
    // A client that sends more than this in one message is broken or hostile.
    static constexpr std::size_t kMaxMessageBytes = std::size_t{16} * 1024 * 1024;

    void Feed(std::string_view bytes) { buffer_.append(bytes); }

    struct Message {
        std::string body;   // the JSON text, when the framing was sound
        std::string error;  // else why not: the bytes of the bad header are dropped
    };
    // The next whole message, or nullopt until more bytes arrive.
    std::optional<Message> Next();

    // Bytes held for a message not yet whole.
    std::size_t Pending() const { return buffer_.size(); }

private:
    std::string buffer_;
};

}  // namespace zelkar::dap

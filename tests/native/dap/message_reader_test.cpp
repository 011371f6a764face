// The framing of the adapter's input: whole messages out of bytes as they
// come, and a clear word for framing a client got wrong.
#include "dap/message_reader.h"

#include <gtest/gtest.h>

namespace zelkar::dap {
namespace {

// Feeds framed bytes to a MessageReader and checks the bodies, errors and pending byte count that
// come out. The tests call Feed first, then drain with Next() until it returns nothing, mostly
// through this helper. A framing error is a message too, so it takes its own place in the list.
std::vector<MessageReader::Message> ReadAll(MessageReader& reader) {
    std::vector<MessageReader::Message> messages;
    while (auto message = reader.Next()) messages.push_back(*message);
    return messages;
}

TEST(MessageReader, WholeMessagesComeOutHoweverTheBytesArrive) {
    // The second message has an extra header and a lower-case name with no space before the
    // number; the third follows a stray blank line and ends its header lines with a bare \n.
    const std::string stream =
        "Content-Length: 2\r\n\r\n{}"
        "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length:7\r\n\r\n{\"a\":1}"
        "\r\nContent-Length: 3\n\n[1]";
    // Five-byte pieces put a cut at byte 20, between the \r and \n of the first blank line.
    for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{5}}) {
        MessageReader reader;
        std::vector<std::string> bodies;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.Feed(std::string_view(stream).substr(at, chunk));
            for (const auto& message : ReadAll(reader)) {
                EXPECT_EQ(message.error, "");
                bodies.push_back(message.body);
            }
        }
        EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "{\"a\":1}", "[1]"})) << "chunks of " << chunk;
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

TEST(MessageReader, BrokenHeadersAreNamedAndTheNextMessageStillReads) {
    const struct {
        std::string header;
        std::string error;
    } cases[] = {
        {"Content-Type: x\r\n\r\n", "a message without Content-Length"},
        {"Content-Length: twelve\r\n\r\n", "Content-Length is not a number"},
        {"Content-Length: -1\r\n\r\n", "Content-Length is not a number"},
        {"Content-Length: 99999999999\r\n\r\n", "Content-Length 99999999999 is more than a message may hold"},
        {"garbage\r\n\r\n", "a header line without ':'"},
    };
    for (const auto& c : cases) {
        MessageReader reader;
        // Both go in with one Feed, so the reader has to resume right after the blank line that
        // ends the bad header.
        reader.Feed(c.header + "Content-Length: 2\r\n\r\n{}");
        const auto messages = ReadAll(reader);
        ASSERT_EQ(messages.size(), 2u) << c.header;
        EXPECT_EQ(messages[0].error, c.error);
        EXPECT_EQ(messages[1].body, "{}");
    }
}

TEST(MessageReader, AHeaderThatNeverEndsIsDroppedInsteadOfHeldForever) {
    MessageReader reader;
    reader.Feed(std::string(70 * 1024, 'x'));
    const auto message = reader.Next();
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->error, "");
    EXPECT_EQ(reader.Pending(), 0u);
}

}  // namespace
}  // namespace zelkar::dap

// zelkar dap's transport: the adapter on a byte stream (standard input and
// output, or a TCP connection).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "dap/adapter.h"

namespace zelkar::dap {

// A stream's two ends: read fills at most `size` bytes and returns how many
// (0 or less: the input ended); write sends all bytes or returns false.
struct ByteStream {
    std::function<long(char* buffer, std::size_t size)> read;
    std::function<bool(const std::string& bytes)> write;
};

// Serves one client until it disconnects or its input ends. Everything the
// adapter says goes to the stream; logs go to standard error only.
void ServeStream(const ByteStream& stream, AdapterSetup setup);

// The same on a pair of file descriptors (binary mode on Windows).
void Serve(int inFd, int outFd, AdapterSetup setup);

// Listens on 127.0.0.1:port (never on other interfaces: the session can
// flash the chip), serves the first client that connects, then returns.
// `listening` is called once the port really listens; false with *error
// when the port is no TCP port or cannot be opened.
bool ServeTcp(unsigned port, AdapterSetup setup, const std::function<void()>& listening, std::string* error);

}  // namespace zelkar::dap

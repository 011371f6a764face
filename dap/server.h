// zelkar dap's transport: the adapter on a pair of file descriptors
// (standard input and output, or a TCP connection).
#pragma once

#include <string>

#include "dap/adapter.h"

namespace zelkar::dap {

// Serves one client until it disconnects or its input ends. Everything the
// adapter says goes to outFd; logs go to standard error only.
void Serve(int inFd, int outFd, AdapterSetup setup);

// Listens on 127.0.0.1:port (never on other interfaces: the session can
// flash the chip), serves the first client that connects, then returns.
// False with *error when the port cannot be opened.
bool ServeTcp(unsigned port, AdapterSetup setup, std::string* error);

}  // namespace zelkar::dap

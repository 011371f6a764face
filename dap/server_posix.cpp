// The adapter's transport on file descriptors and POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dap/server.h"

namespace zelkar::dap {

namespace {

// One write may take only part of the bytes, so the loop goes on from `done` until the whole
// message is out.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the call before any byte moved is no failure; the same write is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns whatever has arrived, often less than `size`; MessageReader puts the pieces together. 0
// at the end of input and -1 on an error both end ServeStream's loop.
long ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

}  // namespace

void Serve(int inFd, int outFd, AdapterSetup setup) {
    const ByteStream stream{[inFd](char* buffer, std::size_t size) { return ReadSome(inFd, buffer, size); },
                            [outFd](const std::string& bytes) { return WriteAll(outFd, bytes); }};
    ServeStream(stream, std::move(setup));
}

bool ServeTcp(unsigned port, AdapterSetup setup, const std::function<void()>& listening, std::string* error) {
    // Port 0 would let the system pick a port the client does not know, and values above 65535
    // would be cut to 16 bits by the cast below.
    if (port == 0 || port > 65535) {
        *error = "no TCP port " + std::to_string(port) + ": ports are 1 to 65535";
        return false;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        *error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    // Lets a new session take the port while connections of the last one still linger in
    // TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        // Closed only after the error text is built, since close may change errno.
        close(listener);
        return false;
    }
    // From here a client can connect even before accept runs: the backlog holds it.
    listening();
    const int client = accept(listener, nullptr, nullptr);
    // One client is served per call, so the port is given up before the session starts.
    close(listener);
    if (client < 0) {
        *error = std::string("no client connected: ") + std::strerror(errno);
        return false;
    }
    Serve(client, client, std::move(setup));
    // Serve leaves its descriptors open, so the socket is closed here.
    close(client);
    return true;
}

}  // namespace zelkar::dap

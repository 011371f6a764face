#include "dap/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dap/message_reader.h"
#include "dap/message_writer.h"

namespace zelkar::dap {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void Serve(int inFd, int outFd, AdapterSetup setup) {
    // A client that went away is noticed on the input side.
    setup.send = [outFd](const Json& message) { WriteAll(outFd, FrameMessage(message)); };
    Adapter adapter(std::move(setup));
    MessageReader reader;
    char buffer[65536];
    // After a disconnect the client may still ask (a second disconnect):
    // it is answered until it closes its end.
    for (;;) {
        const ssize_t n = read(inFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        while (auto message = reader.Next()) {
            if (!message->error.empty()) {
                adapter.FramingError(message->error);
            } else {
                adapter.Handle(message->body);
            }
        }
    }
    adapter.ClientGone();
}

bool ServeTcp(unsigned port, AdapterSetup setup, std::string* error) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        *error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (port == 0 || port > 65535 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close(listener);
        return false;
    }
    const int client = accept(listener, nullptr, nullptr);
    close(listener);
    if (client < 0) {
        *error = std::string("no client connected: ") + std::strerror(errno);
        return false;
    }
    Serve(client, client, std::move(setup));
    close(client);
    return true;
}

}  // namespace zelkar::dap

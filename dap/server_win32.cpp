// The adapter's transport on Windows: the C run-time's descriptors in binary
// mode (text mode would turn the framing's "\r\n" into "\r\r\n" and count
// bytes wrong), and Winsock for a TCP client.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "dap/server.h"

namespace zelkar::dap {

namespace {

// The most bytes handed to one call. 2^30 fits the int that send takes and the int that _write
// returns, so a size_t is never cut short by a cast.
constexpr unsigned kChunk = 1U << 30;

// Writes in rounds of at most kChunk, going on from `done` after a partial write; 0 or less from
// _write ends it as a failure.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto size = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, kChunk));
        const int n = _write(fd, bytes.data() + done, size);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The same loop for a socket, which is a Winsock handle and no C run-time descriptor, so _write
// cannot take it.
bool SendAll(SOCKET socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto size = static_cast<int>(std::min<std::size_t>(bytes.size() - done, kChunk));
        const int n = send(socket, bytes.data() + done, size, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the calling thread's last Winsock error, so it has to run before closesocket or
// WSACleanup, which may replace that error.
std::string SocketError(const char* what) {
    return std::string(what) + " (error " + std::to_string(WSAGetLastError()) + ")";
}

}  // namespace

void Serve(int inFd, int outFd, AdapterSetup setup) {
    // Input needs binary mode as well: text mode would fold "\r\n" into "\n", so the byte counts
    // no longer match, and would take a Ctrl-Z for the end.
    _setmode(inFd, _O_BINARY);
    _setmode(outFd, _O_BINARY);
    const ByteStream stream{
        [inFd](char* buffer, std::size_t size) {
            // 0 at the end of input and -1 on failure both stop ServeStream's loop.
            return static_cast<long>(_read(inFd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, kChunk))));
        },
        [outFd](const std::string& bytes) { return WriteAll(outFd, bytes); }};
    ServeStream(stream, std::move(setup));
}

bool ServeTcp(unsigned port, AdapterSetup setup, const std::function<void()>& listening, std::string* error) {
    if (port == 0 || port > 65535) {
        *error = "no TCP port " + std::to_string(port) + ": ports are 1 to 65535";
        return false;
    }
    WSADATA data;
    // Winsock has to be started before the first socket call. Once this succeeds, each return
    // below is preceded by a WSACleanup; a failed start needs none.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        *error = "Winsock did not start";
        return false;
    }
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // SOCKET is unsigned, so a test for less than 0 would never find the failure.
    if (listener == INVALID_SOCKET) {
        *error = SocketError("cannot make a socket");
        WSACleanup();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), static_cast<int>(sizeof address)) != 0 ||
        listen(listener, 1) != 0) {
        *error = SocketError(("cannot listen on 127.0.0.1:" + std::to_string(port)).c_str());
        closesocket(listener);
        WSACleanup();
        return false;
    }
    // Called once listen has succeeded and before accept blocks, so whoever waits for this call
    // can connect at once.
    listening();
    const SOCKET client = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (client == INVALID_SOCKET) {
        *error = SocketError("no client connected");
        WSACleanup();
        return false;
    }
    // Built here instead of calling Serve, whose _setmode, _read and _write work on run-time
    // descriptors. The lambdas copy the handle, which stays open until ServeStream has returned.
    const ByteStream stream{
        [client](char* buffer, std::size_t size) {
            return static_cast<long>(recv(client, buffer, static_cast<int>(std::min<std::size_t>(size, kChunk)), 0));
        },
        [client](const std::string& bytes) { return SendAll(client, bytes); }};
    ServeStream(stream, std::move(setup));
    closesocket(client);
    WSACleanup();
    return true;
}

}  // namespace zelkar::dap

// zelkar dap --port run as a user runs it, with a port it cannot serve: it
// says why and ends, and says "listening" only when it listens.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Result {
    int exitCode = -1;
    std::string said;  // standard output and error together
};

// Standard input is empty: a zelkar that serves it instead of the port
// ends at once rather than waiting for a client.
Result RunZelkarDap(const std::string& port) {
    const std::string command = std::string("'") + ZELKAR_TOOL_BINARY + "' dap --port " + port + " </dev/null 2>&1";
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.said.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(ZelkarDapPort, APortItCannotServeIsRefusedWithoutListening) {
    // A port another program listens on.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string inUse = std::to_string(ntohs(address.sin_port));

    struct Case {
        std::string port, said;
        int exitCode;
    } const cases[] = {
        {"99999", "99999 not in range 1 to 65535", 2},
        {"65536", "65536 not in range 1 to 65535", 2},
        {"0", "0 not in range 1 to 65535", 2},
        {"-1", "--port", 2},
        {"http", "--port", 2},
        {inUse, "cannot listen on 127.0.0.1:" + inUse + ": Address already in use", 1},
    };
    for (const Case& c : cases) {
        const Result result = RunZelkarDap(c.port);
        EXPECT_EQ(result.exitCode, c.exitCode) << "--port " << c.port << ":\n" << result.said;
        EXPECT_NE(result.said.find(c.said), std::string::npos) << "--port " << c.port << ":\n" << result.said;
        EXPECT_EQ(result.said.find("listening"), std::string::npos) << "--port " << c.port << ":\n" << result.said;
        EXPECT_EQ(result.said.find("Content-Length"), std::string::npos)
            << "--port " << c.port << " served standard input:\n"
            << result.said;
    }
    close(taken);
}

}  // namespace

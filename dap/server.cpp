#include "dap/server.h"

#include "dap/message_reader.h"
#include "dap/message_writer.h"

namespace zelkar::dap {

void ServeStream(const ByteStream& stream, AdapterSetup setup) {
    // A client that went away is noticed on the input side.
    setup.send = [&stream](const Json& message) { stream.write(FrameMessage(message)); };
    Adapter adapter(std::move(setup));
    MessageReader reader;
    char buffer[65536];
    // After a disconnect the client may still ask (a second disconnect):
    // it is answered until it closes its end.
    for (;;) {
        const long n = stream.read(buffer, sizeof buffer);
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

}  // namespace zelkar::dap

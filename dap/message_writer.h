// A message framed as the protocol sends it. Texts a client sent that are
// not UTF-8 (echoed in an error) are written with U+FFFD, never dropped.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zelkar::dap {

inline std::string FrameMessage(const nlohmann::json& message) {
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace zelkar::dap

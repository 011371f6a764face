// Why no probe could be used, in words a person can act on: none plugged
// in, or one present whose hidraw node this user may not open (the udev
// rule shipped with the tool grants it).
#pragma once

#include <string>

namespace zelkar::tool {

std::string ExplainMissingProbe();

}  // namespace zelkar::tool

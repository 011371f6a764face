/*
 * Steps a PC that follows scripted jumps and otherwise advances by one.
 */
#include "simprobe/plain_memory_target.h"

namespace zelkar::sim {

void PlainMemoryTarget::Reset() {
    pc_ = 0;
    ++resets_;
}

void PlainMemoryTarget::Step() {
    auto jump = jumps_.find(pc_);
    // The cast wraps 0xFFFF + 1 to 0x0000.
    pc_ = jump != jumps_.end() ? jump->second : static_cast<uint16_t>(pc_ + 1);
    ++steps_;
}

}  // namespace zelkar::sim

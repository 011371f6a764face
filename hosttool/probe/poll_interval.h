// How often a go asks the probe whether the target stopped. The IDE's
// 300 ms makes every short run last at least that long; a terminal or an
// editor wants a stop at a breakpoint shown at once.
#pragma once

namespace zelkar::tool {

// The simulated probe answers in-process: a poll costs microseconds.
inline constexpr unsigned kSimulatedProbePollMs = 10;
// On USB each poll is a request and an answer on the HID link (a few
// milliseconds at full speed): 20 ms keeps the link mostly idle while the
// target runs and still shows a stop within a blink.
inline constexpr unsigned kUsbProbePollMs = 20;

}  // namespace zelkar::tool

// The Target Settings dialog's test bench: five small, harmless exchanges
// with the probe opened by its open button (or by the session). None writes
// target memory or runs code. Each answers 0 when the exchange went through,
// 1 when no probe is open, the target is running, the link is busy, or a
// report could not be written or read.
//
//   TestSettings    the chip identify query: the probe the ids found answers
//   TestWriteShort  the program counter query: one request report, one answer
//   TestWriteLong   16 program counter queries back to back, all answered
//   TestReadShort   the run status query; its answer lands in stepStatus,
//                   whose first 9 bytes the dialog then shows
//   TestReadLong    256 bytes of CODE from 0000h into receiveBuffer, which
//                   the dialog then shows
#pragma once

namespace zelkar {

class Driver;

int TestSettings(Driver& driver);
int TestWriteShort(Driver& driver);
int TestWriteLong(Driver& driver);
int TestReadShort(Driver& driver);
int TestReadLong(Driver& driver);

}  // namespace zelkar

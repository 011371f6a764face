// Mutex handles with a timed wait, for the platforms without their own.
#pragma once

#include "platform/platform.h"

namespace zelkar::std_mutexes {

MutexHandle Create();
bool Wait(MutexHandle mutex, unsigned timeoutMs);
void Release(MutexHandle mutex);
void Close(MutexHandle mutex);

}  // namespace zelkar::std_mutexes

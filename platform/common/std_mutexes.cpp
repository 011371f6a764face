#include "platform/common/std_mutexes.h"

#include <chrono>
#include <mutex>
#include <new>

namespace zelkar::std_mutexes {
namespace {
std::timed_mutex* From(MutexHandle mutex) {
    return mutex == kNoMutex ? nullptr : reinterpret_cast<std::timed_mutex*>(mutex);
}
}  // namespace

MutexHandle Create() {
    auto* mutex = new (std::nothrow) std::timed_mutex;
    return mutex != nullptr ? reinterpret_cast<MutexHandle>(mutex) : kNoMutex;
}

bool Wait(MutexHandle mutex, unsigned timeoutMs) {
    std::timed_mutex* m = From(mutex);
    return m != nullptr && m->try_lock_for(std::chrono::milliseconds(timeoutMs));
}

void Release(MutexHandle mutex) {
    if (std::timed_mutex* m = From(mutex)) m->unlock();
}

void Close(MutexHandle mutex) { delete From(mutex); }

}  // namespace zelkar::std_mutexes

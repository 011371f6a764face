#include "platform/common/std_mutexes.h"

#include <pthread.h>
#include <time.h>

#include <new>

namespace zelkar::std_mutexes {
namespace {

// pthread_mutex_timedlock rather than std::timed_mutex: the standard one
// waits through a call that ThreadSanitizer does not see, which hides the
// lock from it. Recursive, as a Windows mutex is: its owner may take it again.
struct TimedMutex {
    TimedMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    pthread_mutex_t mutex;
};

TimedMutex* From(MutexHandle mutex) { return mutex == kNoMutex ? nullptr : reinterpret_cast<TimedMutex*>(mutex); }

timespec Deadline(unsigned timeoutMs) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

MutexHandle Create() {
    auto* mutex = new (std::nothrow) TimedMutex;
    return mutex != nullptr ? reinterpret_cast<MutexHandle>(mutex) : kNoMutex;
}

bool Wait(MutexHandle mutex, unsigned timeoutMs) {
    TimedMutex* m = From(mutex);
    if (m == nullptr) return false;
    const timespec deadline = Deadline(timeoutMs);
    return pthread_mutex_timedlock(&m->mutex, &deadline) == 0;
}

void Release(MutexHandle mutex) {
    if (TimedMutex* m = From(mutex)) pthread_mutex_unlock(&m->mutex);
}

void Close(MutexHandle mutex) {
    if (TimedMutex* m = From(mutex)) {
        pthread_mutex_destroy(&m->mutex);
        delete m;
    }
}

}  // namespace zelkar::std_mutexes

// The probe's mutex. The run thread holds it for a slice of instructions,
// lets go and takes it again at once; a plain mutex is not fair, so on a
// busy host (or when the chip is behind the wall clock and never sleeps)
// that thread could take it back before a waiting request ever did, and a
// halt waited seconds or for good. Here the run thread steps aside while a
// request waits.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zelkar::sim {

class HostFirstMutex {
public:
    void lock() {
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        mutex_.lock();
        waiting_.fetch_sub(1, std::memory_order_acq_rel);
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    // For the run thread, which holds `held`: every request waiting now
    // takes the mutex before the run thread has it back. Bounded, so a
    // stream of requests cannot stop the chip for good.
    template <class Lock>
    void LetWaitersIn(Lock& held) {
        if (waiting_.load(std::memory_order_acquire) == 0) return;
        held.unlock();
        const auto until = std::chrono::steady_clock::now() + kLongestStepAside;
        while (waiting_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        held.lock();
    }

private:
    static constexpr auto kLongestStepAside = std::chrono::milliseconds(5);
    std::mutex mutex_;
    std::atomic<int> waiting_{0};
};

}  // namespace zelkar::sim

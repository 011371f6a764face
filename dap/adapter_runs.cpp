// Runs and steps on the adapter's own thread, and the stopped events after
// them; pause from the request thread.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"

namespace zelkar::dap {

using namespace detail;

bool Adapter::RefuseWhileRunning(const Json& request) {
    if (!running_) return false;
    Refuse(request, "the target is running: pause it first");
    return true;
}

void Adapter::StartRun(const std::string& command, const std::string& reason) {
    {
        std::lock_guard lock(runMutex_);
        runTask_ = std::make_pair(command, reason);
        running_ = true;
        pauseRequested_ = false;
    }
    runWake_.notify_all();
}

void Adapter::RunLoop() {
    std::unique_lock lock(runMutex_);
    for (;;) {
        runWake_.wait_for(lock, kSerialPoll, [&] { return stopRunner_ || runTask_.has_value(); });
        if (stopRunner_) return;
        if (!runTask_) {
            if (running_) PumpSerial();
            continue;
        }
        const auto [command, reason] = *runTask_;
        runTask_.reset();
        lock.unlock();
        // Serial output while the target runs comes from a second thread,
        // which leaves as soon as the run is over.
        std::mutex serialMutex;
        std::condition_variable serialWake;
        bool done = false;
        std::thread serial([&] {
            std::unique_lock serialLock(serialMutex);
            while (!serialWake.wait_for(serialLock, kSerialPoll, [&] { return done; })) {
                serialLock.unlock();
                PumpSerial();
                serialLock.lock();
            }
        });
        // A breakpoint whose condition is false, or a log point, lets a run
        // go on; a step stays where it stopped.
        const bool run = command == "go" || command.rfind("until", 0) == 0;
        Capture(command);
        while (run && !pauseRequested_ && session_ && !session_->EndedByDriver() &&
               !BreakpointIdsAt(session_->Pc()).empty() && !StopsHere(session_->Pc())) {
            Capture("go");
        }
        {
            std::lock_guard serialLock(serialMutex);
            done = true;
        }
        serialWake.notify_all();
        serial.join();
        AfterStop(command, reason);
        lock.lock();
    }
}

void Adapter::AfterStop(const std::string& command, const std::string& reason) {
    stack_.reset();
    expansions_.clear();
    PumpSerial();
    running_ = false;
    if (!session_ || session_->EndedByDriver()) {
        Event("terminated");
        return;
    }
    if (reason.empty()) return;  // a run without debugging: nothing to show
    const std::uint16_t pc = session_->Pc();
    Json stopped{{"threadId", kThreadId}, {"allThreadsStopped", true}};
    const std::vector<int> hit = BreakpointIdsAt(pc);
    const tool::Function* main = info_.FindFunction("main");
    const bool reachedMain = command == "until main" && main != nullptr && main->start == pc;
    if (pauseRequested_) {
        stopped["reason"] = "pause";
    } else if (!hit.empty() && !reachedMain) {
        stopped["reason"] = "breakpoint";
        stopped["hitBreakpointIds"] = hit;
    } else {
        stopped["reason"] = reason;
    }
    Event("stopped", stopped);
}

void Adapter::StopRunAndJoin() {
    if (running_) {
        pauseRequested_ = true;
        while (running_) {
            if (interpreter_) interpreter_->Interrupt();
            std::this_thread::sleep_for(kPauseRepeat);
        }
    }
    if (pauser_.joinable()) pauser_.join();
}

void Adapter::Continue(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    Respond(request, {{"allThreadsContinued", true}});
    StartRun("go", "breakpoint");
}

void Adapter::Next(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const bool instruction = request.value("arguments", Json::object()).value("granularity", "") == "instruction";
    Respond(request);
    StartRun(instruction ? "stepi" : "next", "step");
}

void Adapter::StepIn(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const bool instruction = request.value("arguments", Json::object()).value("granularity", "") == "instruction";
    Respond(request);
    StartRun(instruction ? "stepi" : "step", "step");
}

void Adapter::StepOut(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    Respond(request);
    StartRun("finish", "step");
}

// The driver takes a stop only for a go it has begun: the stop is pressed
// again until the run has ended.
void Adapter::Pause(const Json& request) {
    Respond(request);
    if (!running_ || pauseRequested_.exchange(true)) return;
    if (pauser_.joinable()) pauser_.join();
    pauser_ = std::thread([this] {
        while (running_) {
            if (interpreter_) interpreter_->Interrupt();
            std::this_thread::sleep_for(kPauseRepeat);
        }
    });
}

void Adapter::Threads(const Json& request) {
    Respond(request, {{"threads", Json::array({{{"id", kThreadId}, {"name", "8051"}}})}});
}

}  // namespace zelkar::dap

// Runs and steps on the adapter's own thread, and the stopped events after
// them; pause, and breakpoint changes while the target runs, from the
// request thread.
#include "dap/adapter.h"
#include "dap/adapter_shared.h"
#include "debugmodel/step_rules.h"
#include "hosttool/session/session_target_view.h"

namespace zelkar::dap {

using namespace detail;

using Motion = tool::CommandInterpreter::Motion;

bool Adapter::RefuseWhileRunning(const Json& request) {
    if (!running_) return false;
    Refuse(request, "the target is running: pause it first");
    return true;
}

void Adapter::StartRun(const std::string& command, const std::string& reason, bool typed) {
    // A stop still pressed for the last run must not reach this one.
    ++runNumber_;
    StopPressing();
    {
        std::lock_guard lock(runMutex_);
        runTask_ = RunTask{command, reason, typed};
        runGivesWay_ = tool::CommandInterpreter::MotionOf(command) == Motion::Runs;
        running_ = true;
        pauseRequested_ = false;
    }
    runWake_.notify_all();
}

void Adapter::RunLoop() {
    std::unique_lock lock(runMutex_);
    for (;;) {
        runWake_.wait(lock, [&] { return stopRunner_ || runTask_.has_value(); });
        if (stopRunner_) return;
        const RunTask task = *runTask_;
        runTask_.reset();
        lock.unlock();
        Run(task);
        lock.lock();
    }
}

void Adapter::Run(const RunTask& task) {
    // Serial output while the target runs comes from a second thread,
    // which leaves as soon as the run is over.
    std::mutex serialMutex;
    std::condition_variable serialWake;
    bool serialDone = false;
    std::thread serial([&] {
        std::unique_lock serialLock(serialMutex);
        while (!serialWake.wait_for(serialLock, kSerialPoll, [&] { return serialDone; })) {
            serialLock.unlock();
            PumpSerial();
            serialLock.lock();
        }
    });
    // A go stopped to take breakpoint changes goes on with them; so does one
    // at a breakpoint whose condition is false, or at a log point. A step
    // stays where it stopped.
    const bool run = tool::CommandInterpreter::MotionOf(task.command) == Motion::Runs;
    std::string text;
    std::optional<tool::StopCause> cause;
    bool done = true;
    for (;;) {
        ServeHeldRequests();
        text = Capture(task.command, &done);
        cause = interpreter_->LastStop();
        // The stop is weighed against the breakpoints as they are now.
        ServeHeldRequests();
        if (!run || pauseRequested_ || !session_ || session_->EndedByDriver()) break;
        if (cause == tool::StopCause::Interrupted) continue;  // it gave way to held requests
        if (BreakpointIdsAt(session_->Pc()).empty()) {
            if (cause == tool::StopCause::Breakpoint) continue;  // one removed while the target ran
            break;
        }
        if (StopsHere(session_->Pc())) break;
    }
    {
        std::lock_guard serialLock(serialMutex);
        serialDone = true;
    }
    serialWake.notify_all();
    serial.join();
    // A step the interpreter refused (a line that loops for ever) says why
    // though no one typed it.
    if (!done && !task.typed) Output("important", text);
    // A go for a time that ran its time stopped at no breakpoint.
    if (done && cause == tool::StopCause::TimedOut && session_ && !session_->EndedByDriver() &&
        BreakpointIdsAt(session_->Pc()).empty()) {
        AfterStop(RunTask{task.command, "pause", task.typed}, text, false);
        return;
    }
    AfterStop(task, text, !done);
}

void Adapter::AfterStop(const RunTask& task, const std::string& text, bool refused) {
    stack_.reset();
    expansions_.clear();
    PumpSerial();
    if (task.typed) Output("console", text);
    std::optional<Json> event;
    for (;;) {
        if (!session_ || session_->EndedByDriver()) {
            event = Json{{"type", "event"}, {"event", "terminated"}};
        } else if (!task.reason.empty()) {  // a run without debugging has nothing to show
            const std::uint16_t pc = session_->Pc();
            Json stopped{{"threadId", kThreadId}, {"allThreadsStopped", true}};
            const std::vector<int> hit = BreakpointIdsAt(pc);
            const tool::Function* main = info_.FindFunction("main");
            tool::SessionTargetView target(*session_);
            const bool reachedMain =
                task.command == "until main" && main != nullptr && debug::BodyStart(target, info_, *main) == pc;
            if (pauseRequested_) {
                stopped["reason"] = "pause";
            } else if (!hit.empty() && !reachedMain && !refused) {
                stopped["reason"] = "breakpoint";
                stopped["hitBreakpointIds"] = hit;
            } else {
                stopped["reason"] = task.reason;
            }
            event = Json{{"type", "event"}, {"event", "stopped"}, {"body", std::move(stopped)}};
        }
        // From here on the request thread serves breakpoint changes itself.
        {
            std::lock_guard lock(runMutex_);
            if (held_.empty()) {
                running_ = false;
                heldWaiting_ = false;
                break;
            }
        }
        ServeHeldRequests();
    }
    if (event) Send(std::move(*event));
}

bool Adapter::HoldWhileRunning(const Json& request, Handler handler) {
    if (std::this_thread::get_id() == runner_.get_id()) return false;  // the run thread serving it
    bool givesWay = false;
    {
        std::lock_guard lock(runMutex_);
        if (!running_) return false;
        held_.emplace_back(handler, request);
        heldWaiting_ = true;
        givesWay = runGivesWay_;
    }
    if (givesWay) PressStop();
    return true;
}

bool Adapter::ServeHeldRequests() {
    std::vector<std::pair<Handler, Json>> held;
    {
        std::lock_guard lock(runMutex_);
        held.swap(held_);
        heldWaiting_ = false;
    }
    for (const auto& [handler, request] : held) Serve(handler, request);
    return !held.empty();
}

// The driver takes a stop only for a go it has begun: the stop is pressed
// again until the run has given way. Only the run it was pressed for: a
// run begun after it is never stopped by it.
void Adapter::PressStop() {
    std::lock_guard lock(pressMutex_);
    if (pressing_) return;
    if (presser_.joinable()) presser_.join();  // it has left its loop: pressing_ is clear
    pressing_ = true;
    presser_ = std::thread([this, run = runNumber_.load()] {
        for (;;) {
            {
                std::lock_guard pressLock(pressMutex_);
                if (!running_ || runNumber_ != run || !(pauseRequested_ || heldWaiting_)) {
                    pressing_ = false;
                    return;
                }
            }
            if (interpreter_) interpreter_->Interrupt();
            std::this_thread::sleep_for(kPauseRepeat);
        }
    });
}

void Adapter::StopPressing() {
    std::thread presser;
    {
        std::lock_guard lock(pressMutex_);
        presser.swap(presser_);
    }
    if (presser.joinable()) presser.join();
}

void Adapter::StopRunAndJoin() {
    if (running_) {
        pauseRequested_ = true;
        PressStop();
        while (running_) std::this_thread::sleep_for(kPauseRepeat);
    }
    StopPressing();
}

void Adapter::Continue(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    if (RefuseWhileRunning(request)) return;
    Respond(request, {{"allThreadsContinued", true}});
    StartRun("go", "breakpoint");
}

void Adapter::Next(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    if (RefuseWhileRunning(request)) return;
    const bool instruction = request.value("arguments", Json::object()).value("granularity", "") == "instruction";
    Respond(request);
    StartRun(instruction ? "stepi" : "next", "step");
}

void Adapter::StepIn(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    if (RefuseWhileRunning(request)) return;
    const bool instruction = request.value("arguments", Json::object()).value("granularity", "") == "instruction";
    Respond(request);
    StartRun(instruction ? "stepi" : "step", "step");
}

void Adapter::StepOut(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    if (RefuseWhileRunning(request)) return;
    Respond(request);
    StartRun("finish", "step");
}

void Adapter::Pause(const Json& request) {
    if (RefuseUnknownThread(request)) return;
    Respond(request);
    if (!running_ || pauseRequested_.exchange(true)) return;
    PressStop();
}

void Adapter::Threads(const Json& request) {
    Respond(request, {{"threads", Json::array({{{"id", kThreadId}, {"name", "8051"}}})}});
}

}  // namespace zelkar::dap

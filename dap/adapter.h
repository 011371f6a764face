// The debug adapter: Debug Adapter Protocol requests in, responses and
// events out, over the host tool's session on the driver. One thread hands
// in requests; runs and steps go on the adapter's own thread, so a pause or
// a disconnect is taken while the target runs.
#pragma once

#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dap/launch_settings.h"
#include "dap/memory_reference.h"
#include "debugmodel/call_stack.h"
#include "debugmodel/expression.h"
#include "hosttool/commands/command_interpreter.h"
#include "hosttool/session/debug_session.h"
#include "debuginfo/debug_info.h"
#include "ideside/driver_calls.h"

namespace zelkar::dap {

using Json = nlohmann::json;

// The probe a launch asked for, attached for as long as the object lives.
class ProbeConnection {
public:
    virtual ~ProbeConnection() = default;
    // What the chip sent on its serial port since the last call.
    virtual std::string TakeSerialOutput() { return {}; }
    // For the driver's status poll while the target runs.
    virtual unsigned PollIntervalMs() const = 0;
    // Why the session could not start on it, in words a user can act on.
    virtual std::string WhyNotConnected() const = 0;
};

struct AdapterSetup {
    ide::DriverCalls& calls;
    // Attaches the probe of a launch; null with *error when it cannot.
    std::function<std::unique_ptr<ProbeConnection>(const LaunchSettings&, std::string* error)> connect;
    // One message to the client. The adapter never calls it from two
    // threads at once.
    std::function<void(const Json& message)> send;
    // Where the session's window hooks go: zelkar_set_window_hooks for the
    // native library.
    tool::WindowHookInstaller installHooks;
    // The IDE's window handed to the driver: a real one for a driver DLL.
    std::uintptr_t hostWindow = ide::HostCells{}.window;
};

class Adapter {
public:
    explicit Adapter(AdapterSetup setup);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // One message's JSON text. A malformed message or a request that cannot
    // be served is answered with an error; nothing is thrown.
    void Handle(const std::string& body);
    // The client is gone (its input closed): a running target is stopped
    // and the session ends as a disconnect ends it.
    void ClientGone();
    // Bytes that were not a message (broken framing): answered with an
    // error, and the reading goes on.
    void FramingError(const std::string& what);
    // After disconnect or terminate: the session is over; later requests
    // are answered with an error (a second disconnect with success).
    bool Finished() const { return finished_; }

private:
    using Handler = void (Adapter::*)(const Json& request);
    // One request to its handler; arguments that do not fit are answered
    // with an error.
    void Serve(Handler handler, const Json& request);

    // --- Requests ---------------------------------------------------------------
    void Initialize(const Json& request);
    void Launch(const Json& request);
    void SetBreakpoints(const Json& request);
    void SetFunctionBreakpoints(const Json& request);
    void SetInstructionBreakpoints(const Json& request);
    void SetExceptionBreakpoints(const Json& request);
    void ConfigurationDone(const Json& request);
    void Threads(const Json& request);
    void StackTrace(const Json& request);
    void Scopes(const Json& request);
    void Variables(const Json& request);
    void Evaluate(const Json& request);
    // A zelkar command typed in the Debug Console after the command mark.
    void RunConsoleCommand(const Json& request, const std::string& command);
    void Continue(const Json& request);
    void Next(const Json& request);
    void StepIn(const Json& request);
    void StepOut(const Json& request);
    void Pause(const Json& request);
    void ReadMemory(const Json& request);
    void Disassemble(const Json& request);
    void Disconnect(const Json& request);
    void Restart(const Json& request);
    void WriteMemory(const Json& request);
    // The request's memoryReference; nullopt after refusing the request.
    std::optional<MemoryReference> ReferenceOf(const Json& request);
    // After launch, configurationDone and restart: stop at the entry, run to
    // main, or run.
    void BeginRunning();

    // --- Messages ---------------------------------------------------------------
    void Respond(const Json& request, Json body = Json::object());
    void Refuse(const Json& request, const std::string& message);
    void Event(const std::string& event, Json body = Json::object());
    void Output(const std::string& category, const std::string& text);
    void Send(Json message);
    // Debug information that is not of the launched HEX file is said on the
    // Debug Console and replaced by none: its lines are another program's.
    void DropForeignSymbols(tool::DebugInfo& info);

    // --- Breakpoints --------------------------------------------------------
    struct Wanted {
        int id = 0;
        std::string where;  // "blink.c:12", "main", "0x0040"
        std::optional<std::uint16_t> address;
        std::int32_t passCount = 1;
        std::string condition, logMessage;
        std::string problem;  // why it is not on the target
        unsigned line = 0;    // the line it really stands on, for a source breakpoint
    };
    // Every wanted breakpoint of every kind goes to the target again, in
    // request order, and each is answered on its own.
    void ApplyBreakpoints();
    // Sets the probe's breakpoints and answers each one the request asked for.
    void ApplyAndAnswer(const Json& request, const std::vector<Wanted>& asked);
    Json Describe(const Wanted& wanted) const;
    std::vector<int> BreakpointIdsAt(std::uint16_t pc) const;

    // --- Runs ---------------------------------------------------------------
    // What the run thread is asked to do: a command of the interpreter, the
    // stop reason to report, and whether the user typed it in the console
    // (its text is shown there).
    struct RunTask {
        std::string command, reason;
        bool typed = false;
    };
    // A run or step on the adapter's thread; the stopped event follows it.
    // Never two at once: a request that starts one while one goes is
    // refused first (RefuseWhileRunning).
    void StartRun(const std::string& command, const std::string& reason, bool typed = false);
    void RunLoop();
    void Run(const RunTask& task);
    // Ends a run: the requests held back are served, the stopped (or
    // terminated) event goes out, and the request thread may touch the
    // session again.
    // refused: the interpreter refused the command, the target stayed.
    void AfterStop(const RunTask& task, const std::string& text, bool refused);
    bool RefuseWhileRunning(const Json& request);
    // A request that changes breakpoints while the target runs is held for
    // the run thread, which serves it between two goes: true when held.
    bool HoldWhileRunning(const Json& request, Handler handler);
    // Serves the held requests on the run thread: true when there were any.
    bool ServeHeldRequests();
    // Presses the driver's stop until the current run gives way (paused, or
    // stopped to take held requests).
    void PressStop();
    void StopPressing();
    void StopRunAndJoin();
    void PumpSerial();
    void EndSession();

    std::string Capture(const std::string& command, bool* ok = nullptr);

    // --- The stopped program ---------------------------------------------------
    // The stack of the current stop, walked once per stop.
    const debug::CallStack& Stack();
    // The absolute path of FILE's source, found where the interpreter looks
    // for it (the launch's sourceDirs and cwd, directory in the console);
    // empty when it is not found, which the console is told once.
    std::string SourcePath(const std::string& file);
    // An expression in a frame's context (0: the innermost).
    debug::Evaluation EvaluateIn(const std::string& expression, int frameId);
    // A reference the client expands later: an expression in a frame.
    int Expandable(const debug::Value& value, const std::string& expression, int frameId);
    Json Variable(const std::string& name, const std::string& expression, const debug::Evaluation& value, int frameId);
    // A breakpoint's condition and log message at a stop there: true when
    // the target is to stop.
    bool StopsHere(std::uint16_t pc);
    // The request's threadId, which must be the 8051's one thread: true
    // after refusing any other.
    bool RefuseUnknownThread(const Json& request);
    // The frameId of these arguments, a frame of the current stop's stack
    // (the fallback when absent); an ArgumentProblem for any other.
    int FrameIdOf(const Json& arguments, std::optional<int> fallback);

    AdapterSetup setup_;
    std::mutex sendMutex_;
    int nextSeq_ = 1;
    bool clientProgress_ = false;
    bool linesStartAt1_ = true;
    bool launched_ = false;
    std::string missingDebugInfo_;  // why a launch found no debug information beside its program
    bool noDebug_ = false;
    std::atomic<bool> finished_{false};
    LaunchSettings launch_;
    std::filesystem::file_time_type flashedImageTime_{};  // the HEX file as last flashed

    std::unique_ptr<ProbeConnection> probe_;
    std::mutex serialMutex_;  // PumpSerial's take and send as one
    std::unique_ptr<tool::DebugSession> session_;
    std::unique_ptr<tool::Console> console_;
    std::unique_ptr<tool::ProgressBar> progress_;
    std::unique_ptr<tool::CommandInterpreter> interpreter_;
    std::string captured_;  // the interpreter's text while a command runs
    bool capturing_ = false;
    tool::DebugInfo info_;

    std::map<std::string, std::vector<Wanted>> sourceBreakpoints_;  // by source path
    std::vector<Wanted> functionBreakpoints_, instructionBreakpoints_;
    int nextBreakpointId_ = 1;

    // The run thread and what it is asked to do. While running_ is set the
    // run thread owns the session, the breakpoints and the stop's caches;
    // the request thread waits for it to clear before touching them.
    std::thread runner_;
    std::mutex runMutex_;
    std::condition_variable runWake_;
    std::optional<RunTask> runTask_;
    std::atomic<bool> running_{false};
    std::atomic<bool> pauseRequested_{false};
    std::atomic<unsigned> runNumber_{0};  // each run its own, so a stop pressed for one never reaches the next
    bool runGivesWay_ = false;            // a go, which stops for held requests and goes on; a step finishes first
    std::vector<std::pair<Handler, Json>> held_;  // under runMutex_
    std::atomic<bool> heldWaiting_{false};
    bool stopRunner_ = false;
    std::mutex pressMutex_;
    bool pressing_ = false;  // under pressMutex_
    std::thread presser_;
    bool configured_ = false;  // configurationDone came: a second one runs nothing
    bool clientTakesInvalidated_ = false;
    std::string progressId_;

    std::optional<debug::CallStack> stack_;
    // SourcePath's answers for the debug info and folders they were found with.
    std::map<std::string, std::string> sourcePaths_;
    tool::SourceFolders sourcePathsFolders_;
    struct Expansion {
        std::string expression;
        int frameId = 0;
    };
    std::vector<Expansion> expansions_;  // variablesReference kFirstExpansion + i
};

}  // namespace zelkar::dap

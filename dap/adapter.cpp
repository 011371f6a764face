#include "dap/adapter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "dap/memory_reference.h"
#include "dap/sfr_groups.h"
#include "debugmodel/value_children.h"
#include "hosttool/session/session_target_view.h"
#include "hosttool/terminal/driver_news.h"
#include "sim8051/disassemble.h"
#include "sim8051/opcode_table.h"

namespace zelkar::dap {

namespace {

constexpr int kThreadId = 1;  // the 8051 has one thread of execution
constexpr int kRegistersReference = 1;
constexpr int kGlobalsReference = 2;
constexpr int kSfrsReference = 3;
constexpr int kFirstSfrGroupReference = 10;  // + the group's index
constexpr int kFirstLocalsReference = 1000;  // + the frame's id
constexpr int kFirstExpansion = 100000;      // + the expansion's index
constexpr int kNoFrame = -1;                 // globals: no function's names first
constexpr auto kPauseRepeat = std::chrono::milliseconds(20);
constexpr auto kSerialPoll = std::chrono::milliseconds(50);

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

Adapter::Adapter(AdapterSetup setup) : setup_(std::move(setup)) {
    runner_ = std::thread([this] { RunLoop(); });
}

Adapter::~Adapter() {
    try {
        ClientGone();
    } catch (...) {
        // The session ends with the process; nothing is left to tell.
    }
    {
        std::lock_guard lock(runMutex_);
        stopRunner_ = true;
    }
    runWake_.notify_all();
    if (runner_.joinable()) runner_.join();
    if (pauser_.joinable()) pauser_.join();
}

// --- Messages -----------------------------------------------------------------

void Adapter::Send(Json message) {
    std::lock_guard lock(sendMutex_);
    message["seq"] = nextSeq_++;
    setup_.send(message);
}

void Adapter::Respond(const Json& request, Json body) {
    Json response{{"type", "response"},
                  {"request_seq", request.value("seq", 0)},
                  {"command", request.value("command", "")},
                  {"success", true}};
    if (!body.empty()) response["body"] = std::move(body);
    Send(std::move(response));
}

void Adapter::Refuse(const Json& request, const std::string& message) {
    Send(Json{{"type", "response"},
              {"request_seq", request.is_object() ? request.value("seq", 0) : 0},
              {"command", request.is_object() ? request.value("command", "") : ""},
              {"success", false},
              {"message", message},
              {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

void Adapter::Event(const std::string& event, Json body) {
    Json message{{"type", "event"}, {"event", event}};
    if (!body.empty()) message["body"] = std::move(body);
    Send(std::move(message));
}

void Adapter::Output(const std::string& category, const std::string& text) {
    if (text.empty()) return;
    Event("output", {{"category", category}, {"output", text}});
}

void Adapter::Handle(const std::string& body) {
    Json request;
    try {
        request = Json::parse(body);
    } catch (const Json::parse_error& error) {
        Refuse(Json(), std::string("a message that is not JSON: ") + error.what());
        return;
    }
    if (!request.is_object() || request.value("type", "") != "request" || !request.contains("command") ||
        !request["command"].is_string() || (request.contains("seq") && !request["seq"].is_number_integer())) {
        Refuse(request.is_object() ? request : Json(), "a message that is not a request");
        return;
    }
    static const std::map<std::string, Handler> handlers = {
        {"initialize", &Adapter::Initialize},
        {"launch", &Adapter::Launch},
        {"attach", &Adapter::Launch},
        {"setBreakpoints", &Adapter::SetBreakpoints},
        {"setFunctionBreakpoints", &Adapter::SetFunctionBreakpoints},
        {"setInstructionBreakpoints", &Adapter::SetInstructionBreakpoints},
        {"setExceptionBreakpoints", &Adapter::SetExceptionBreakpoints},
        {"configurationDone", &Adapter::ConfigurationDone},
        {"threads", &Adapter::Threads},
        {"stackTrace", &Adapter::StackTrace},
        {"scopes", &Adapter::Scopes},
        {"variables", &Adapter::Variables},
        {"evaluate", &Adapter::Evaluate},
        {"continue", &Adapter::Continue},
        {"next", &Adapter::Next},
        {"stepIn", &Adapter::StepIn},
        {"stepOut", &Adapter::StepOut},
        {"pause", &Adapter::Pause},
        {"readMemory", &Adapter::ReadMemory},
        {"disassemble", &Adapter::Disassemble},
        {"restart", &Adapter::Restart},
        {"writeMemory", &Adapter::WriteMemory},
        {"disconnect", &Adapter::Disconnect},
        {"terminate", &Adapter::Disconnect},
    };
    const std::string command = request["command"];
    const auto handler = handlers.find(command);
    if (handler == handlers.end()) {
        Refuse(request, "zelkar does not know the request \"" + command + "\"");
        return;
    }
    if (finished_) {
        // A client may say goodbye twice; anything else has nothing to act on.
        if (command == "disconnect" || command == "terminate") {
            Respond(request);
        } else {
            Refuse(request, "the session has ended");
        }
        return;
    }
    const bool needsSession = command != "initialize" && command != "launch" && command != "attach" &&
                              command != "disconnect" && command != "terminate" && command != "threads" &&
                              command != "setExceptionBreakpoints";
    if (needsSession && !session_) {
        Refuse(request, "no session yet: launch or attach first");
        return;
    }
    try {
        (this->*handler->second)(request);
    } catch (const Json::exception& error) {
        Refuse(request, std::string("the request's arguments do not fit: ") + error.what());
    }
}

// --- Session life --------------------------------------------------------------

void Adapter::Initialize(const Json& request) {
    const Json arguments = request.value("arguments", Json::object());
    // A client may initialize twice (the protocol's own test client does):
    // what it once said it supports stays.
    clientProgress_ = clientProgress_ || arguments.value("supportsProgressReporting", false);
    linesStartAt1_ = arguments.value("linesStartAt1", true);
    Respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsFunctionBreakpoints", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsHitConditionalBreakpoints", true},
                      {"supportsLogPoints", true},
                      {"supportsInstructionBreakpoints", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsReadMemoryRequest", true},
                      {"supportsDisassembleRequest", true},
                      {"supportsSteppingGranularity", true},
                      {"supportsTerminateRequest", true},
                      {"supportsRestartRequest", true},
                      {"supportsSetVariable", false},
                      {"supportsWriteMemoryRequest", true}});
}

void Adapter::Launch(const Json& request) {
    if (session_) {
        Refuse(request, "a session is already running");
        return;
    }
    const bool attach = request["command"] == "attach";
    std::string error;
    const auto settings = ReadLaunchSettings(request.value("arguments", Json::object()), attach, &error);
    if (!settings) {
        Refuse(request, error);
        return;
    }
    launch_ = *settings;
    std::optional<tool::DebugInfo> info = launch_.cdb.empty() ? tool::DebugInfo::LoadBeside(launch_.program, &error)
                                                              : tool::DebugInfo::ReadCdb(launch_.cdb, &error);
    if (!info) {
        Refuse(request, error);
        return;
    }
    info_ = *info;
    probe_ = setup_.connect(launch_, &error);
    if (!probe_) {
        Refuse(request, error);
        return;
    }
    setup_.calls.SetPollInterval(probe_->PollIntervalMs());

    tool::DriverNews news;
    news.output = [this](const std::string& text) {
        if (!tool::IsDriverTrace(text)) Output("console", text.back() == '\n' ? text : text + "\n");
    };
    news.messageBox = [this](const std::string& caption, const std::string& text) {
        Output("important", "[" + caption + "] " + text + "\n");
    };
    news.progress = [this](const std::string& label, int percent, bool done) {
        if (!clientProgress_) return;
        if (progressId_.empty() && !done) {
            progressId_ = "flash-" + std::to_string(nextSeq_);
            Event("progressStart", {{"progressId", progressId_}, {"title", label}, {"percentage", percent}});
        } else if (!progressId_.empty() && done) {
            Event("progressEnd", {{"progressId", progressId_}});
            progressId_.clear();
        } else if (!progressId_.empty()) {
            Event("progressUpdate", {{"progressId", progressId_}, {"message", label}, {"percentage", percent}});
        }
    };
    session_ = std::make_unique<tool::DebugSession>(setup_.calls, news, setup_.installHooks);
    if (!session_->Start(launch_.options)) {
        const std::string why = probe_->WhyNotConnected();
        session_.reset();
        probe_.reset();
        Refuse(request, why);
        return;
    }
    console_ = std::make_unique<tool::Console>(
        [this](std::string_view text) {
            if (capturing_) captured_ += text;
        },
        [this](std::string_view text) {
            if (capturing_) captured_ += text;
        },
        false);
    progress_ = std::make_unique<tool::ProgressBar>(*console_, false);
    interpreter_ = std::make_unique<tool::CommandInterpreter>(*session_, *console_, *progress_,
                                                              tool::InterpreterSettings{}, std::nullopt);
    interpreter_->UseDebugInfo(info_, launch_.program);
    if (launch_.flash) {
        if (!session_->LoadImage(launch_.program, &error)) {
            EndSession();
            Refuse(request, error);
            return;
        }
        if (!session_->Flash({})) {
            EndSession();
            Refuse(request, "the download failed: the driver's texts above say why");
            return;
        }
        session_->Reset();
        std::error_code ignored;
        flashedImageTime_ = std::filesystem::last_write_time(launch_.program, ignored);
    }
    noDebug_ = launch_.noDebug;
    launched_ = true;
    Respond(request);
    Event("initialized");
}

void Adapter::ConfigurationDone(const Json& request) {
    Respond(request);
    BeginRunning();
}

void Adapter::BeginRunning() {
    if (noDebug_) {
        StartRun("go", "");
    } else if (launch_.stopOnEntry) {
        Event("stopped", {{"reason", "entry"}, {"threadId", kThreadId}, {"allThreadsStopped", true}});
    } else if (launch_.runToMain && info_.FindFunction("main") != nullptr) {
        StartRun("until main", "entry");
    } else {
        StartRun("go", "breakpoint");
    }
}

// The target starts over from its reset; a HEX file rebuilt since it was
// flashed is flashed again first.
void Adapter::Restart(const Json& request) {
    StopRunAndJoin();
    std::error_code error;
    const auto now = std::filesystem::last_write_time(launch_.program, error);
    if (!error && launch_.flash && now != flashedImageTime_) {
        std::string why;
        if (!session_->LoadImage(launch_.program, &why)) {
            Refuse(request, why);
            return;
        }
        if (!session_->Flash({})) {
            Refuse(request, "the download failed: the driver's texts above say why");
            return;
        }
        flashedImageTime_ = now;
        std::string infoError;
        const auto info = launch_.cdb.empty() ? tool::DebugInfo::LoadBeside(launch_.program, &infoError)
                                              : tool::DebugInfo::ReadCdb(launch_.cdb, &infoError);
        if (info) {
            info_ = *info;
            interpreter_->UseDebugInfo(info_, launch_.program);
        }
        ApplyBreakpoints();
    }
    session_->Reset();
    stack_.reset();
    expansions_.clear();
    Respond(request);
    BeginRunning();
}

// Only code memory can be written: the driver refuses the other spaces and
// says why, and that is the answer.
void Adapter::WriteMemory(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const auto reference = ParseMemoryReference(arguments.at("memoryReference").get<std::string>());
    if (!reference) {
        Refuse(request, "a memory reference is an address such as 0x0100, with its space for data: xdata:0x0100");
        return;
    }
    const std::string data = arguments.value("data", "");
    const auto bytes = FromBase64(data);
    if (!bytes) {
        Refuse(request, "the data is not base64");
        return;
    }
    const long long start = static_cast<long long>(reference->address) + arguments.value("offset", 0LL);
    if (start < static_cast<long long>(reference->space.first) ||
        start + static_cast<long long>(bytes->size()) > static_cast<long long>(reference->space.last) + 1) {
        Refuse(request, "the bytes do not fit in " + std::string(reference->space.name));
        return;
    }
    if (!session_->Write(tool::DriverAddress(reference->space, static_cast<std::uint32_t>(start)), *bytes)) {
        Refuse(request, reference->IsCode() ? "the probe did not write the code"
                                            : "This probe cannot write data memory or registers: it writes code "
                                              "memory only.");
        return;
    }
    Respond(request, {{"bytesWritten", bytes->size()}});
}

void Adapter::Disconnect(const Json& request) {
    StopRunAndJoin();
    EndSession();
    finished_ = true;
    if (request["command"] == "terminate") Event("terminated");
    Respond(request);
}

void Adapter::FramingError(const std::string& what) { Refuse(Json(), "a broken message: " + what); }

void Adapter::ClientGone() {
    if (finished_) return;
    StopRunAndJoin();
    EndSession();
    finished_ = true;
}

void Adapter::EndSession() {
    if (!session_) return;
    PumpSerial();
    session_->End();
    Output("console", "Session ended; the driver wrote back the options \"" + session_->OptionString() + "\"\n");
    interpreter_.reset();
    session_.reset();
    probe_.reset();
}

std::string Adapter::Capture(const std::string& command, bool* ok) {
    captured_.clear();
    capturing_ = true;
    const auto outcome = command.empty() ? tool::CommandInterpreter::Outcome::Done : interpreter_->Execute(command);
    capturing_ = false;
    if (ok != nullptr) *ok = outcome == tool::CommandInterpreter::Outcome::Done;
    std::string text;
    text.swap(captured_);
    return text;
}

void Adapter::PumpSerial() {
    if (probe_) Output("stdout", probe_->TakeSerialOutput());
}

// --- Breakpoints ----------------------------------------------------------------

void Adapter::SetBreakpoints(const Json& request) {
    const Json& arguments = request.at("arguments");
    const std::string path = arguments.at("source").value("path", arguments.at("source").value("name", ""));
    std::vector<Wanted> wanted;
    for (const Json& asked : arguments.value("breakpoints", Json::array())) {
        Wanted w;
        w.id = nextBreakpointId_++;
        const unsigned line = asked.at("line").get<unsigned>() + (linesStartAt1_ ? 0 : 1);
        w.where = BaseName(path) + ":" + std::to_string(line);
        w.condition = asked.value("condition", "");
        w.logMessage = asked.value("logMessage", "");
        unsigned actual = line;
        if (const auto address = info_.AddressOfLine(BaseName(path), line, &actual)) {
            w.address = static_cast<std::uint16_t>(*address);
            w.line = actual;
        } else {
            w.problem = "no code at this line";
            w.line = line;
        }
        const std::string hits = asked.value("hitCondition", "");
        if (!hits.empty()) {
            const auto n = tool::ParseNumber(hits);
            if (!n || *n == 0 || *n > 0x7FFFFFFF) {
                w.problem = "a hit count is a number of hits, such as 3";
            } else {
                w.passCount = static_cast<std::int32_t>(*n);
            }
        }
        wanted.push_back(w);
    }
    sourceBreakpoints_[path] = wanted;
    ApplyBreakpoints();
    Json answered = Json::array();
    for (const Wanted& w : sourceBreakpoints_[path]) answered.push_back(Describe(w));
    Respond(request, {{"breakpoints", answered}});
}

void Adapter::SetFunctionBreakpoints(const Json& request) {
    functionBreakpoints_.clear();
    for (const Json& asked : request.at("arguments").value("breakpoints", Json::array())) {
        Wanted w;
        w.id = nextBreakpointId_++;
        w.where = asked.at("name").get<std::string>();
        w.condition = asked.value("condition", "");
        const tool::Function* function = info_.FindFunction(w.where);
        if (function == nullptr || !function->start) {
            w.problem = "no function \"" + w.where + "\" in the program";
        } else {
            w.address = static_cast<std::uint16_t>(*function->start);
        }
        functionBreakpoints_.push_back(w);
    }
    ApplyBreakpoints();
    Json answered = Json::array();
    for (const Wanted& w : functionBreakpoints_) answered.push_back(Describe(w));
    Respond(request, {{"breakpoints", answered}});
}

void Adapter::SetInstructionBreakpoints(const Json& request) {
    instructionBreakpoints_.clear();
    for (const Json& asked : request.at("arguments").value("breakpoints", Json::array())) {
        Wanted w;
        w.id = nextBreakpointId_++;
        w.where = asked.at("instructionReference").get<std::string>();
        const auto reference = ParseMemoryReference(w.where);
        const long long offset = asked.value("offset", 0LL);
        if (!reference || !reference->IsCode()) {
            w.problem = "an instruction breakpoint takes a code address such as 0x0040";
        } else {
            w.address = static_cast<std::uint16_t>(reference->address + offset);
        }
        instructionBreakpoints_.push_back(w);
    }
    ApplyBreakpoints();
    Json answered = Json::array();
    for (const Wanted& w : instructionBreakpoints_) answered.push_back(Describe(w));
    Respond(request, {{"breakpoints", answered}});
}

void Adapter::SetExceptionBreakpoints(const Json& request) { Respond(request, {{"breakpoints", Json::array()}}); }

void Adapter::ApplyBreakpoints() {
    if (!session_) return;
    while (!session_->Breakpoints().empty()) session_->DeleteBreakpoint(session_->Breakpoints().front().number);
    unsigned onTarget = 0;
    auto apply = [&](Wanted& w) {
        if (!w.address) return;
        if (!w.problem.empty() && w.problem.rfind("the probe has", 0) != 0) return;
        w.problem.clear();
        if (onTarget == 5) {
            w.problem = "the probe has five hardware breakpoints; this is the sixth";
            return;
        }
        std::string refused;
        if (!session_->AddBreakpoint(*w.address, w.passCount, w.where, &refused)) {
            w.problem = refused.empty() ? "the driver refused it" : refused;
            return;
        }
        ++onTarget;
    };
    for (auto& [path, list] : sourceBreakpoints_) {
        for (Wanted& w : list) apply(w);
    }
    for (Wanted& w : functionBreakpoints_) apply(w);
    for (Wanted& w : instructionBreakpoints_) apply(w);
}

Json Adapter::Describe(const Wanted& wanted) const {
    Json described{{"id", wanted.id}, {"verified", wanted.problem.empty()}};
    if (!wanted.problem.empty()) described["message"] = wanted.problem;
    if (wanted.line != 0) described["line"] = wanted.line - (linesStartAt1_ ? 0 : 1);
    if (wanted.address) described["instructionReference"] = Hex4(*wanted.address);
    return described;
}

std::vector<int> Adapter::BreakpointIdsAt(std::uint16_t pc) const {
    std::vector<int> ids;
    auto collect = [&](const std::vector<Wanted>& list) {
        for (const Wanted& w : list) {
            if (w.address == pc && w.problem.empty()) ids.push_back(w.id);
        }
    };
    for (const auto& [path, list] : sourceBreakpoints_) collect(list);
    collect(functionBreakpoints_);
    collect(instructionBreakpoints_);
    return ids;
}

// --- Runs -------------------------------------------------------------------------

bool Adapter::StopsHere(std::uint16_t pc) {
    bool stop = false;
    auto weigh = [&](const Wanted& w) {
        if (w.address != pc || !w.problem.empty()) return;
        stack_.reset();
        if (!w.logMessage.empty()) {
            // {expression} parts are evaluated; a log point never stops.
            std::string text;
            for (std::size_t at = 0; at < w.logMessage.size();) {
                const std::size_t open = w.logMessage.find('{', at);
                const std::size_t close = open == std::string::npos ? open : w.logMessage.find('}', open);
                if (close == std::string::npos) {
                    text += w.logMessage.substr(at);
                    break;
                }
                text += w.logMessage.substr(at, open - at);
                const debug::Evaluation value = EvaluateIn(w.logMessage.substr(open + 1, close - open - 1), 0);
                text += value.value ? debug::FormatValue(*value.value, info_) : "<" + value.error + ">";
                at = close + 1;
            }
            Output("console", text + "\n");
            return;
        }
        if (w.condition.empty()) {
            stop = true;
            return;
        }
        const debug::Evaluation value = EvaluateIn(w.condition, 0);
        if (!value.value) {
            Output("important", "breakpoint condition \"" + w.condition + "\": " + value.error + "\n");
            stop = true;
            return;
        }
        for (std::uint8_t byte : value.value->bytes) stop = stop || byte != 0;
    };
    for (const auto& [path, list] : sourceBreakpoints_) {
        for (const Wanted& w : list) weigh(w);
    }
    for (const Wanted& w : functionBreakpoints_) weigh(w);
    for (const Wanted& w : instructionBreakpoints_) weigh(w);
    return stop;
}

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

// --- Inspection --------------------------------------------------------------

void Adapter::StackTrace(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json arguments = request.value("arguments", Json::object());
    const debug::CallStack& stack = Stack();
    const std::size_t first = arguments.value("startFrame", 0u);
    const std::size_t levels = arguments.value("levels", 0u);
    Json frames = Json::array();
    for (std::size_t i = first; i < stack.frames.size() && (levels == 0 || i < first + levels); ++i) {
        const debug::StackFrame& f = stack.frames[i];
        Json frame{{"id", i}, {"instructionPointerReference", Hex4(f.pc)}, {"line", 0}, {"column", 0}};
        frame["name"] = f.function != nullptr ? f.function->name : Hex4(f.pc);
        if (f.interrupt) frame["name"] = frame["name"].get<std::string>() + " <interrupt>";
        if (f.line != nullptr) {
            frame["line"] = f.line->line - (linesStartAt1_ ? 0 : 1);
            frame["column"] = linesStartAt1_ ? 1 : 0;
            frame["source"] = {{"name", f.line->file}, {"path", info_.SourceFilePath(f.line->file)}};
        } else {
            frame["presentationHint"] = "subtle";
        }
        frames.push_back(frame);
    }
    Respond(request, {{"stackFrames", frames}, {"totalFrames", stack.frames.size()}});
}

void Adapter::Scopes(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const int frameId = request.at("arguments").value("frameId", 0);
    Respond(
        request,
        {{"scopes", Json::array({{{"name", "Locals"},
                                  {"presentationHint", "locals"},
                                  {"variablesReference", kFirstLocalsReference + frameId},
                                  {"expensive", false}},
                                 {{"name", "Registers"},
                                  {"presentationHint", "registers"},
                                  {"variablesReference", kRegistersReference},
                                  {"expensive", false}},
                                 {{"name", "Globals"}, {"variablesReference", kGlobalsReference}, {"expensive", false}},
                                 {{"name", "SFRs"}, {"variablesReference", kSfrsReference}, {"expensive", true}}})}});
}

const debug::CallStack& Adapter::Stack() {
    if (!stack_) {
        tool::SessionTargetView target(*session_);
        stack_ = debug::WalkCallStack(target, info_);
    }
    return *stack_;
}

debug::Evaluation Adapter::EvaluateIn(const std::string& expression, int frameId) {
    const tool::Function* function = nullptr;
    if (frameId != kNoFrame) {
        const debug::CallStack& stack = Stack();
        if (frameId < 0 || static_cast<std::size_t>(frameId) >= stack.frames.size()) frameId = 0;
        function = stack.frames[static_cast<std::size_t>(frameId)].function;
    }
    tool::SessionTargetView target(*session_);
    return debug::Evaluate(expression, debug::EvaluationContext{info_, target, function, frameId == 0});
}

int Adapter::Expandable(const debug::Value& value, const std::string& expression, int frameId) {
    if (debug::ChildCount(value, info_) == 0) return 0;
    expansions_.push_back({expression, frameId});
    return kFirstExpansion + static_cast<int>(expansions_.size()) - 1;
}

Json Adapter::Variable(const std::string& name, const std::string& expression, const debug::Evaluation& value,
                       int frameId) {
    Json variable{{"name", name}, {"evaluateName", expression}, {"variablesReference", 0}};
    if (!value.value) {
        variable["value"] = value.error;
        return variable;
    }
    variable["value"] = debug::FormatValue(*value.value, info_);
    variable["type"] = value.value->type.ToString();
    variable["variablesReference"] = Expandable(*value.value, expression, frameId);
    if (const std::size_t count = debug::ChildCount(*value.value, info_);
        count > 100 && !value.value->type.declarators.empty() &&
        value.value->type.declarators.front().kind == tool::CType::Declarator::Array) {
        variable["indexedVariables"] = count;
    }
    return variable;
}

void Adapter::Variables(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const int reference = arguments.at("variablesReference").get<int>();
    Json variables = Json::array();
    if (reference == kRegistersReference) {
        for (const auto& line : session_->Registers()) {
            variables.push_back({{"name", line.name}, {"value", line.value}, {"variablesReference", 0}});
        }
    } else if (reference == kSfrsReference) {
        for (std::size_t g = 0; g < std::size(kSfrGroups); ++g) {
            variables.push_back({{"name", kSfrGroups[g].name},
                                 {"value", ""},
                                 {"variablesReference", kFirstSfrGroupReference + static_cast<int>(g)}});
        }
    } else if (reference >= kFirstSfrGroupReference &&
               reference < kFirstSfrGroupReference + static_cast<int>(std::size(kSfrGroups))) {
        const SfrGroup& group = kSfrGroups[reference - kFirstSfrGroupReference];
        for (int i = 0; i < group.count; ++i) {
            std::vector<std::uint8_t> byte;
            const bool read = session_->Read(DataAddress(group.registers[i].address), 1, byte) && byte.size() == 1;
            char text[8] = "?";
            if (read) std::snprintf(text, sizeof text, "0x%02X", byte[0]);
            variables.push_back({{"name", group.registers[i].name},
                                 {"value", read ? text : "the probe did not deliver it"},
                                 {"variablesReference", 0},
                                 {"memoryReference",
                                  FormatMemoryReference({*tool::FindMemorySpace("sfr"), group.registers[i].address})}});
        }
    } else if (reference == kGlobalsReference) {
        for (const tool::Symbol& symbol : info_.Symbols()) {
            if (symbol.scope == tool::Symbol::Scope::Local) continue;
            if (symbol.type.base == tool::CType::Base::Unknown && symbol.type.declarators.empty()) continue;
            variables.push_back(Variable(symbol.name, symbol.name, EvaluateIn(symbol.name, kNoFrame), kNoFrame));
        }
    } else if (reference >= kFirstLocalsReference && reference < kFirstExpansion) {
        const int frameId = reference - kFirstLocalsReference;
        const debug::CallStack& stack = Stack();
        if (static_cast<std::size_t>(frameId) < stack.frames.size()) {
            if (const tool::Function* function = stack.frames[static_cast<std::size_t>(frameId)].function) {
                for (const tool::Symbol& symbol : info_.Symbols()) {
                    if (symbol.scope != tool::Symbol::Scope::Local || symbol.function != function->name ||
                        symbol.module != function->module) {
                        continue;
                    }
                    variables.push_back(Variable(symbol.name, symbol.name, EvaluateIn(symbol.name, frameId), frameId));
                }
            }
        }
    } else if (reference >= kFirstExpansion &&
               static_cast<std::size_t>(reference - kFirstExpansion) < expansions_.size()) {
        const Expansion expansion = expansions_[static_cast<std::size_t>(reference - kFirstExpansion)];
        const debug::Evaluation parent = EvaluateIn(expansion.expression, expansion.frameId);
        if (parent.value) {
            const tool::Function* function = nullptr;
            if (expansion.frameId != kNoFrame)
                function = Stack().frames[static_cast<std::size_t>(expansion.frameId)].function;
            tool::SessionTargetView target(*session_);
            const debug::EvaluationContext context{info_, target, function, expansion.frameId == 0};
            const std::size_t first = arguments.value("start", 0u);
            const std::size_t count = arguments.value("count", 0u);
            for (const debug::Child& child :
                 debug::Children(*parent.value, expansion.expression, context, first,
                                 count == 0 ? std::numeric_limits<std::size_t>::max() : count)) {
                variables.push_back(Variable(child.name, child.expression, child.value, expansion.frameId));
            }
        }
    }
    Respond(request, {{"variables", variables}});
}

void Adapter::Evaluate(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const std::string expression = arguments.at("expression").get<std::string>();
    const std::string context = arguments.value("context", "repl");
    if (context == "repl") {
        bool ok = false;
        const std::string text = Capture(expression, &ok);
        stack_.reset();  // a command may have run the target
        expansions_.clear();
        if (!ok) {
            Refuse(request, text.empty() ? "the command failed" : text);
            return;
        }
        Respond(request, {{"result", text}, {"variablesReference", 0}});
        return;
    }
    const int frameId = arguments.value("frameId", 0);
    const debug::Evaluation result = EvaluateIn(expression, frameId);
    if (!result.value) {
        Refuse(request, result.error);
        return;
    }
    Respond(request, {{"result", debug::FormatValue(*result.value, info_)},
                      {"type", result.value->type.ToString()},
                      {"variablesReference", Expandable(*result.value, expression, frameId)}});
}

void Adapter::ReadMemory(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const auto reference = ParseMemoryReference(arguments.at("memoryReference").get<std::string>());
    if (!reference) {
        Refuse(request, "a memory reference is an address such as 0x0100, with its space for data: xdata:0x0100");
        return;
    }
    const long long offset = arguments.value("offset", 0LL);
    const long long count = arguments.at("count").get<long long>();
    const long long start = static_cast<long long>(reference->address) + offset;
    const long long end = std::min<long long>(start + count, static_cast<long long>(reference->space.last) + 1);
    Json body{{"address", FormatMemoryReference({reference->space, static_cast<std::uint32_t>(std::max(0LL, start))})}};
    if (start < static_cast<long long>(reference->space.first) || count <= 0 || end <= start) {
        body["unreadableBytes"] = std::max(0LL, count);
        Respond(request, body);
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!session_->Read(tool::DriverAddress(reference->space, static_cast<std::uint32_t>(start)),
                        static_cast<std::uint32_t>(end - start), bytes)) {
        Refuse(request, "the probe did not answer the read");
        return;
    }
    body["data"] = Base64(bytes);
    if (end - start < count) body["unreadableBytes"] = count - (end - start);
    Respond(request, body);
}

void Adapter::Disassemble(const Json& request) {
    if (RefuseWhileRunning(request)) return;
    const Json& arguments = request.at("arguments");
    const auto reference = ParseMemoryReference(arguments.at("memoryReference").get<std::string>());
    if (!reference || !reference->IsCode()) {
        Refuse(request, "disassembly starts at a code address such as 0x0040");
        return;
    }
    long long address = static_cast<long long>(reference->address) + arguments.value("offset", 0LL);
    long long skip = arguments.value("instructionOffset", 0LL);
    const long long count = arguments.at("instructionCount").get<long long>();
    // Instructions before the reference are found by decoding from the
    // start of its function (or a little before it): 8051 code has no
    // marks between instructions.
    if (skip < 0) {
        const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
        long long from = function != nullptr && function->start ? *function->start : std::max(0LL, address - 3 * -skip);
        std::vector<long long> starts;
        for (long long at = from; at < address;) {
            starts.push_back(at);
            std::vector<std::uint8_t> code;
            if (!session_->Read(CodeAddress(static_cast<std::uint32_t>(at)), 3, code)) break;
            at += sim8051::kOpcodes[code[0]].length;
        }
        const long long back = std::min<long long>(-skip, static_cast<long long>(starts.size()));
        address = starts.empty() ? address : starts[starts.size() - static_cast<std::size_t>(back)];
        skip += back;
    }
    Json instructions = Json::array();
    std::string lastLocation;
    for (long long i = 0; i < count; ++i) {
        if (i < skip || address > 0xFFFF) {
            instructions.push_back({{"address", Hex4(static_cast<unsigned>(address))},
                                    {"instruction", ""},
                                    {"presentationHint", "invalid"}});
            continue;
        }
        std::vector<std::uint8_t> code;
        if (!session_->Read(CodeAddress(static_cast<std::uint32_t>(address)), 3, code)) {
            Refuse(request, "the probe did not answer the read");
            return;
        }
        const unsigned length = sim8051::kOpcodes[code[0]].length;
        Json instruction{{"address", Hex4(static_cast<unsigned>(address))},
                         {"instruction", sim8051::Disassemble(code.data(), static_cast<std::uint16_t>(address))}};
        std::string bytes;
        for (unsigned b = 0; b < length; ++b) {
            char text[4];
            std::snprintf(text, sizeof text, "%02X ", code[b]);
            bytes += text;
        }
        bytes.pop_back();
        instruction["instructionBytes"] = bytes;
        if (const tool::Function* function = info_.FunctionAt(static_cast<std::uint32_t>(address));
            function != nullptr && function->start == address) {
            instruction["symbol"] = function->name;
        }
        if (const tool::SourceLine* line = info_.LineAt(static_cast<std::uint32_t>(address))) {
            const std::string location = line->file + ":" + std::to_string(line->line);
            if (location != lastLocation) {
                instruction["location"] = {{"name", line->file}, {"path", info_.SourceFilePath(line->file)}};
                instruction["line"] = line->line - (linesStartAt1_ ? 0 : 1);
                lastLocation = location;
            }
        }
        instructions.push_back(instruction);
        address += length;
    }
    Respond(request, {{"instructions", instructions}});
}

}  // namespace zelkar::dap

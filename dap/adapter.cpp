/*
 * Turns message texts from the client into handler calls and answers, and carries a debug session
 * from launch to disconnect. Handle parses and checks a message, looks its command up and passes
 * the handler to Serve, which turns argument errors into refusals. Launch builds the probe
 * connection, the session and the interpreter, in that order, and configurationDone then lets
 * BeginRunning start the target on the run thread. Restart, Disconnect and ClientGone stop that
 * run before they touch the session. Responses and events leave through Send, which numbers them
 * under a lock.
 */
#include "dap/adapter.h"
#include "dap/adapter_shared.h"
#include "dap/request_arguments.h"

#include "hosttool/terminal/driver_news.h"

namespace zelkar::dap {

using namespace detail;

namespace {

// What a response echoes of its request: never read as a type the message
// may not have, since the answer to a malformed message goes through here.
std::string CommandOf(const Json& request) {
    // Handle and FramingError refuse with a null Json when there is no request to name, so a value
    // that is not an object has to give an empty command here.
    if (!request.is_object()) return "";
    const auto command = request.find("command");
    return command != request.end() && command->is_string() ? command->get<std::string>() : "";
}

// Why a message is not a request the dispatcher can take; empty when it is.
std::string WhyNotARequest(const Json& message) {
    if (!message.is_object()) return "a message that is not a JSON object";
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string() || *type != "request") {
        return "a message that is not a request: its \"type\" is not \"request\"";
    }
    // Handle later converts the command to a std::string without a check of its own and relies on
    // this one.
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string()) {
        return "a message that is not a request: its \"command\" is not a text";
    }
    // A missing seq passes, but one that is present must be an integer: 7 is taken, 7.5 and "7"
    // are refused.
    if (const auto seq = message.find("seq"); seq != message.end() && !seq->is_number_integer()) {
        return "a message that is not a request: its \"seq\" is not a whole number";
    }
    return "";
}

// The driver's Chinese texts (as UTF-8) an editor's user may meet, each
// with an English line; the driver's own words are shown as they are.
struct DriverText {
    const char* chinese;
    const char* english;
};
// Some literals are split just before a "5" because a hex escape takes in every hex digit that
// follows it: written as one literal, \x8E and the 5 would be read as a single, too large escape.
// Keep such splits when adding a text.
constexpr DriverText kDriverTexts[] = {
    // 警告
    {"\xE8\xAD\xA6\xE5\x91\x8A", "Warning"},
    // 没有找到仿真器，请检查！
    {"\xE6\xB2\xA1\xE6\x9C\x89\xE6\x89\xBE\xE5\x88\xB0\xE4\xBB\xBF\xE7\x9C\x9F\xE5\x99\xA8\xEF\xBC\x8C\xE8\xAF\xB7\xE6"
     "\xA3\x80\xE6\x9F\xA5\xEF\xBC\x81",
     "No probe found, please check!"},
    // 断点个数大于5个！
    {"\xE6\x96\xAD\xE7\x82\xB9\xE4\xB8\xAA\xE6\x95\xB0\xE5\xA4\xA7\xE4\xBA\x8E"
     "5\xE4\xB8\xAA\xEF\xBC\x81",
     "More than 5 breakpoints!"},
    // 只能设置5个断点，请退出调试状态，删除超出的断点。
    {"\xE5\x8F\xAA\xE8\x83\xBD\xE8\xAE\xBE\xE7\xBD\xAE"
     "5\xE4\xB8\xAA\xE6\x96\xAD\xE7\x82\xB9\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x80\x80\xE5\x87\xBA\xE8\xB0\x83\xE8\xAF\x95\xE7"
     "\x8A\xB6\xE6\x80\x81\xEF\xBC\x8C\xE5\x88\xA0\xE9\x99\xA4\xE8\xB6\x85\xE5\x87\xBA\xE7\x9A\x84\xE6\x96\xAD\xE7\x82"
     "\xB9\xE3\x80\x82",
     "Only 5 breakpoints can be set: leave debugging and delete the breakpoints beyond them."},
    // 查找hid设备时，内存分配出错！
    {"\xE6\x9F\xA5\xE6\x89\xBEhid\xE8\xAE\xBE\xE5\xA4\x87\xE6\x97\xB6\xEF\xBC\x8C\xE5\x86\x85\xE5\xAD\x98\xE5\x88\x86"
     "\xE9\x85\x8D\xE5\x87\xBA\xE9\x94\x99\xEF\xBC\x81",
     "Memory allocation failed while looking for the HID device!"},
    // 或找不到对应的hid设备。
    {"\xE6\x88\x96\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0\xE5\xAF\xB9\xE5\xBA\x94\xE7\x9A\x84hid\xE8\xAE\xBE\xE5\xA4\x87"
     "\xE3\x80\x82",
     "Or the matching HID device was not found."},
};

// The English lines of the driver's texts in a box, after its caption's.
std::string InEnglish(const std::string& caption, const std::string& text) {
    // The caption must equal a known text, while the message only has to contain one, and several
    // hits are joined with spaces. The caption 警告 over a text holding 断点个数大于5个！ gives "  (Warning:
    // More than 5 breakpoints!)" and a newline. A known caption over an unknown text gives
    // nothing.
    std::string english;
    for (const DriverText& known : kDriverTexts) {
        if (caption == known.chinese) english = std::string(known.english) + ": ";
    }
    bool any = false;
    for (const DriverText& known : kDriverTexts) {
        if (text.find(known.chinese) == std::string::npos) continue;
        english += std::string(any ? " " : "") + known.english;
        any = true;
    }
    return any ? "  (" + english + ")\n" : "";
}

}  // namespace

Adapter::Adapter(AdapterSetup setup) : setup_(std::move(setup)) {
    // Started in the body, not in the initializer list, so that the mutex, the condition variable
    // and the flags RunLoop works with are already constructed.
    runner_ = std::thread([this] { RunLoop(); });
}

// The session is ended first, while the run thread still exists to finish its run. Then
// stopRunner_ is set under runMutex_, so that a thread about to wait cannot miss the wake-up, and
// the thread is joined, since destroying a joinable std::thread terminates the process.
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
    StopPressing();
}

// --- Messages -----------------------------------------------------------------

void Adapter::Send(Json message) {
    // Numbering and sending share one lock: the request thread and the run thread both send, and
    // with separate locks a message numbered 8 could go out before number 7.
    std::lock_guard lock(sendMutex_);
    message["seq"] = nextSeq_++;
    setup_.send(message);
}

void Adapter::Respond(const Json& request, Json body) {
    Json response{
        {"type", "response"}, {"request_seq", SeqOf(request)}, {"command", CommandOf(request)}, {"success", true}};
    if (!body.empty()) response["body"] = std::move(body);
    Send(std::move(response));
}

void Adapter::Refuse(const Json& request, const std::string& message) {
    // VS Code raises a notification for an error its user is to see. A
    // failed evaluation is shown where it was asked for (the Watch view, the
    // console in red; a hover shows nothing): it is no notification.
    const bool shownWhereAsked = CommandOf(request) == "evaluate";
    Send(Json{{"type", "response"},
              {"request_seq", SeqOf(request)},
              {"command", CommandOf(request)},
              {"success", false},
              {"message", message},
              {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", !shownWhereAsked}}}}}});
}

void Adapter::Event(const std::string& event, Json body) {
    Json message{{"type", "event"}, {"event", event}};
    if (!body.empty()) message["body"] = std::move(body);
    Send(std::move(message));
}

void Adapter::Output(const std::string& category, const std::string& text) {
    // Callers such as PumpSerial pass on whatever they got, often nothing, and an empty text makes
    // no event.
    if (text.empty()) return;
    Event("output", {{"category", category}, {"output", text}});
}

// Call this before the information reaches the interpreter: Launch does so on its local copy and
// Restart on info_, each ahead of UseDebugInfo. Information without symbols is left as it is.
void Adapter::DropForeignSymbols(tool::DebugInfo& info) {
    if (!info.HasSymbols()) return;
    const std::string foreign = info.MismatchWith(launch_.program);
    if (foreign.empty()) return;
    Output("important", "zelkar: warning: " + foreign + "; the session goes on without its symbols\n");
    info = tool::DebugInfo();
}

void Adapter::Handle(const std::string& body) {
    Json request;
    try {
        request = Json::parse(body);
    } catch (const Json::parse_error& error) {
        Refuse(Json(), std::string("a message that is not JSON: ") + error.what());
        return;
    }
    if (const std::string why = WhyNotARequest(request); !why.empty()) {
        Refuse(request, why);
        return;
    }
    // Built once, on the first valid request. Two handlers serve two commands each, launch with
    // attach and disconnect with terminate, and read the command again where the two differ.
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
    // Tested before the session check below, because ending a session clears session_ and a late
    // request would otherwise be told to launch first.
    if (finished_) {
        // A client may say goodbye twice; anything else has nothing to act on.
        if (command == "disconnect" || command == "terminate") {
            Respond(request);
        } else {
            Refuse(request, "the session has ended");
        }
        return;
    }
    // These commands are served without a session; a handler for any other may use session_ and
    // interpreter_ without testing them. A new request that can come before launch has to be added
    // here.
    const bool needsSession = command != "initialize" && command != "launch" && command != "attach" &&
                              command != "disconnect" && command != "terminate" && command != "threads" &&
                              command != "setExceptionBreakpoints";
    if (needsSession && !session_) {
        Refuse(request, "no session yet: launch or attach first");
        return;
    }
    Serve(handler->second, request);
}

// A handler should read its arguments before it responds: an argument error thrown after that
// would be refused here and give one request two answers. Exceptions of other kinds pass through
// to the caller.
void Adapter::Serve(Handler handler, const Json& request) {
    try {
        (this->*handler)(request);
    } catch (const ArgumentProblem& problem) {
        Refuse(request, problem.what());
    } catch (const Json::exception& error) {
        Refuse(request, std::string("the request's arguments do not fit: ") + error.what());
    }
}

// --- Session life --------------------------------------------------------------

void Adapter::Initialize(const Json& request) {
    const Json& arguments = ArgumentsOf(request);
    // A client may initialize twice (the protocol's own test client does):
    // what it once said it supports stays.
    const bool progress = BoolField(arguments, "supportsProgressReporting", false);
    const bool linesStartAt1 = BoolField(arguments, "linesStartAt1", true);
    clientProgress_ = clientProgress_ || progress;
    // Unlike the support flags, which once true stay true, the line base follows the latest
    // initialize, and is 1 when the request does not say.
    linesStartAt1_ = linesStartAt1;
    clientTakesInvalidated_ = clientTakesInvalidated_ || arguments.value("supportsInvalidatedEvent", false);
    // A capability switched on here needs its handler in Handle's table; setVariable has none
    // there and is declared false.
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
    Output("console", kConsoleHelp);
    std::optional<tool::DebugInfo> info = launch_.cdb.empty() ? tool::DebugInfo::LoadBeside(launch_.program, &error)
                                                              : tool::DebugInfo::ReadCdb(launch_.cdb, &error);
    // A launch can be tried again after a refusal, so the reason left by the earlier attempt must
    // not reach BeginRunning's message.
    missingDebugInfo_.clear();
    if (!info) {
        // Debug information that cannot be read never stops a download: the
        // session goes on at the level of addresses.
        Output("important", "zelkar: " + error + "; the session goes on without symbols\n");
        // An empty DebugInfo stands in, so that the code below can dereference info on every path.
        info.emplace();
    } else if (launch_.cdb.empty() && info->Functions().empty() && info->Lines().empty() && info->Symbols().empty()) {
        std::filesystem::path cdb(launch_.program), map(launch_.program);
        cdb.replace_extension(".cdb");
        map.replace_extension(".map");
        missingDebugInfo_ = "no debug information: neither " + cdb.filename().string() + " nor " +
                            map.filename().string() + " is beside " + BaseName(launch_.program);
        Output("console", "zelkar: " + missingDebugInfo_ + " (looked for " + cdb.string() + " and " + map.string() +
                              "; sdcc --debug writes the .cdb, launch.json's \"cdb\" names one elsewhere). "
                              "Breakpoints on lines and functions, line steps and variables need it; the session "
                              "goes on at the level of addresses.\n");
    }
    DropForeignSymbols(*info);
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
        Output("important", "[" + caption + "] " + text + "\n" + InEnglish(caption, text));
    };
    // progressId_ holds the state: empty means no progress is open. Calls at 0, at 50 and then
    // done send a start, an update and an end; a done with none open sends nothing. The id is
    // built from nextSeq_, which each message sent moves on, so a later download gets a new one.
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
    session_ = std::make_unique<tool::DebugSession>(setup_.calls, news, setup_.installHooks, setup_.hostWindow);
    if (!session_->Start(launch_.options)) {
        // The reason comes from the probe object, so it is fetched before probe_ is released. With
        // session_ null again, the client may launch once more.
        const std::string why = probe_->WhyNotConnected();
        session_.reset();
        probe_.reset();
        Refuse(request, why);
        return;
    }
    // Both sinks keep text only while Capture has capturing_ set; what the interpreter prints at
    // other times is dropped. The console and progress bar are made before the interpreter, which
    // is handed both.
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
    std::vector<std::string> notFolders;
    interpreter_->UseSourceFolders(SourceFoldersOf(launch_, &notFolders));
    for (const std::string& named : notFolders) {
        Output("important",
               "zelkar: " + debug::QuotedExcerpt(named) + " is not a folder; sources are not looked for there\n");
    }
    sourcePaths_.clear();
    // From here a failure has a started session to undo, hence EndSession before the refusal.
    // launched_ is still false, so the user is not told that a session ended.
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
        // The error_code overload does not throw. If the time cannot be read, the smallest file
        // time is stored, and a restart that can read the real one flashes again.
        std::error_code ignored;
        flashedImageTime_ = std::filesystem::last_write_time(launch_.program, ignored);
    }
    noDebug_ = launch_.noDebug;
    launched_ = true;
    Respond(request);
    // The target is not started here: on this event the client sends its breakpoints and then
    // configurationDone, which calls BeginRunning.
    Event("initialized");
}

void Adapter::ConfigurationDone(const Json& request) {
    Respond(request);
    // The target was set going by the first; a second changes nothing, nor
    // does one that finds it already going (a console command ran it).
    if (configured_) return;
    configured_ = true;
    if (!running_) BeginRunning();
}

// The first matching case wins: noDebug runs even when stopOnEntry is set, and stopOnEntry beats
// runToMain. Stopping at the entry starts nothing and only reports the stop, while the run to main
// reports "entry" once it gets there.
void Adapter::BeginRunning() {
    if (noDebug_) {
        StartRun("go", "");
    } else if (launch_.stopOnEntry) {
        Event("stopped", {{"reason", "entry"}, {"threadId", kThreadId}, {"allThreadsStopped", true}});
    } else if (launch_.runToMain && info_.FindFunction("main") != nullptr) {
        StartRun("until main", "entry");
    } else {
        if (launch_.runToMain) {
            Output("console", "zelkar: no main to run to (" +
                                  (missingDebugInfo_.empty() ? "the debug information has none" : missingDebugInfo_) +
                                  "); the program runs\n");
        }
        StartRun("go", "breakpoint");
    }
}

// The target starts over from its reset; a HEX file rebuilt since it was
// flashed is flashed again first.
void Adapter::Restart(const Json& request) {
    // The run thread owns the session, the breakpoints and the stop's caches while a run goes on,
    // so the run must be over before anything below.
    StopRunAndJoin();
    std::error_code error;
    const auto now = std::filesystem::last_write_time(launch_.program, error);
    // Any different time counts, an older one too. A file whose time cannot be read is not flashed
    // again; the target is just reset.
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
            DropForeignSymbols(info_);
            interpreter_->UseDebugInfo(info_, launch_.program);
            // The cached paths were found with the old debug information.
            sourcePaths_.clear();
        } else {
            Output("important", "zelkar: " + infoError + "; the symbols of the last launch stay\n");
        }
        // In the rebuilt program a line such as blink.c:12 may lie at another address, so the
        // breakpoints are set again after the new symbols are in.
        ApplyBreakpoints();
    }
    session_->Reset();
    // Frames and expandable variables belong to the stop before the reset. They are dropped before
    // the response goes out, and the response precedes any stopped event from BeginRunning.
    stack_.reset();
    expansions_.clear();
    Respond(request);
    BeginRunning();
}

// Only code memory can be written: the driver refuses the other spaces and
// says why, and that is the answer.

void Adapter::Disconnect(const Json& request) {
    StopRunAndJoin();
    EndSession();
    finished_ = true;
    // The response first: a client that takes the event as the end (nvim-dap
    // does) stops reading and would wait for the response in vain.
    Respond(request);
    if (request["command"] == "terminate") Event("terminated");
}

void Adapter::FramingError(const std::string& what) { Refuse(Json(), "a broken message: " + what); }

void Adapter::ClientGone() {
    // The destructor calls this as well, so after a disconnect, or a second time, it must do
    // nothing. No response is sent, as no request asked for this.
    if (finished_) return;
    StopRunAndJoin();
    EndSession();
    finished_ = true;
}

void Adapter::EndSession() {
    if (!session_) return;
    // The last serial output is taken while probe_ still exists. The option string is likewise
    // read before session_ is released, and the interpreter goes first because it works on the
    // session.
    PumpSerial();
    session_->End();
    // Only a launch that succeeded began a session the user knows of.
    if (launched_) {
        Output("console", "Debug session ended; the probe left debug mode. The driver's settings now read \"" +
                              session_->OptionString() + "\" (launch.json's \"options\" can start from them).\n");
    }
    interpreter_.reset();
    session_.reset();
    probe_.reset();
}

std::string Adapter::Capture(const std::string& command, bool* ok) {
    captured_.clear();
    capturing_ = true;
    // An empty command runs nothing, counts as done and returns an empty text.
    const auto outcome = command.empty() ? tool::CommandInterpreter::Outcome::Done : interpreter_->Execute(command);
    capturing_ = false;
    if (ok != nullptr) *ok = outcome == tool::CommandInterpreter::Outcome::Done;
    std::string text;
    text.swap(captured_);
    return text;
}

// serialMutex_ is held while Output takes sendMutex_ inside Send. Keep that order: code that holds
// sendMutex_, the send callback included, must not call this.
void Adapter::PumpSerial() {
    // The run thread and its serial thread both pump: what one took is sent
    // before the other takes more.
    std::lock_guard lock(serialMutex_);
    if (probe_) Output("stdout", probe_->TakeSerialOutput());
}

}  // namespace zelkar::dap

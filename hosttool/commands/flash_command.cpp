#include "hosttool/commands/command_interpreter.h"

namespace zelkar::tool {

CommandInterpreter::Outcome CommandInterpreter::Flash(const Arguments& args) {
    if (args.empty()) return Fail("usage: flash FILE.hex [no-erase] [no-program] [no-verify]");
    FlashChoices choices;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "no-erase") {
            choices.erase = false;
        } else if (args[i] == "no-program") {
            choices.program = false;
        } else if (args[i] == "no-verify") {
            choices.verify = false;
        } else {
            return Fail("flash: unknown choice \"" + args[i] + "\" (no-erase, no-program, no-verify)");
        }
    }
    std::string error;
    if (!session_.LoadImage(args[0], &error)) return Fail(error);
    if (!NeedSession()) return Outcome::Failed;
    // Symbols serve the debugging after it, not the download: a .cdb that
    // cannot be read is said, and the flash goes on without them.
    std::string unread;
    std::optional<DebugInfo> info = DebugInfo::LoadBeside(args[0], &unread);
    if (!info) console_.Error("zelkar: " + unread + "; going on without symbols\n");
    UseDebugInfo(info ? std::move(*info) : DebugInfo(), args[0]);
    const bool ok = session_.Flash(choices);
    progress_.Close();
    if (!ok) return Fail("flash download of " + args[0] + " failed");
    console_.Print("Flashed " + args[0] + "\n");
    return Outcome::Done;
}

}  // namespace zelkar::tool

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
    if (!UseProgram(args[0])) return Outcome::Failed;
    const bool ok = session_.Flash(choices);
    progress_.Close();
    if (!ok) return Fail("flash download of " + args[0] + " failed");
    console_.Print("Flashed " + args[0] + "\n");
    return Outcome::Done;
}

}  // namespace zelkar::tool

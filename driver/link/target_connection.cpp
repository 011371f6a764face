// Bringing the link up at the start of a debug connection.
#include <string>

#include "driver/link/gbk_texts.h"
#include "driver/link/probe_commands.h"

namespace zelkar {

ProbeResult ProbeCommands::InitTarget() {
    link_.CreateLinkMutex();
    // Both failure codes, no usable match (1) and out of memory (-1), end in the same box and
    // NoDevice.
    if (link_.openHidDevice() != 0) {
        link_.appendErrorLog("InitTarget error \r\n");
        link_.closeHidDevice();
        host_.Box(texts::kNoProbeFound, texts::kWarningCaption, kBoxOk | kBoxIconWarning);
        return ProbeResult::NoDevice;
    }
    const ProbeResult result = SendControl(RequestClass::Control, ProbeCommand::Run, RunConnect);
    // Unlike the path above, a failed greeting closes nothing and shows no box; only the log and
    // the result tell of it.
    if (result != ProbeResult::Done) {
        link_.appendErrorLog("InitTarget error:lastError: " + std::to_string(link_.lastError) + "\r\n");
    }
    return result;
}

}  // namespace zelkar

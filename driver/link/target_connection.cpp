// Bringing the link up at the start of a debug connection.
#include <string>

#include "driver/host/driver.h"
#include "driver/host/gbk_texts.h"

namespace zelkar {

int ProbeCommands::InitTarget() {
    ProbeLink& link = driver_.link;
    link.CreateLinkMutex();
    if (link.openHidDevice() != 0) {
        link.appendErrorLog("InitTarget error \r\n");
        link.closeHidDevice();
        driver_.platform().messageBox(driver_.host.hostWindow, texts::kNoProbeFound, texts::kWarningCaption,
                                      kBoxOk | kBoxIconWarning);
        return 1;
    }
    LinkGuard guard(link);
    if (!guard.Held() || !link.sendRequest(RequestClass::Control, ProbeCommand::Run, RunConnect, 0)) {
        link.appendErrorLog("InitTarget error:lastError: " + std::to_string(link.lastError) + "\r\n");
        return 1;
    }
    return 0;
}

}  // namespace zelkar

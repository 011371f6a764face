// What stands behind the tool's session on this system: the driver's
// exports, where its window messages and boxes go, and the probes it can
// reach. On Linux that is the native library with a simulated probe built
// into the tool; on Windows a driver DLL, which has a simulated probe only
// when it is the tests' twin of ZELKAR.dll.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosttool/commands/command_interpreter.h"
#include "hosttool/probe/simulated_chip.h"
#include "hosttool/session/debug_session.h"
#include "ideside/driver_calls.h"

namespace zelkar::tool {

class DriverHost {
public:
    virtual ~DriverHost() = default;

    virtual ide::DriverCalls& Calls() = 0;
    // Where the session's window hooks go, and the IDE's window the driver
    // is handed.
    virtual WindowHookInstaller HookInstaller() = 0;
    virtual std::uintptr_t HostWindow() const = 0;

    // --sim: a simulated probe behind the driver until DetachSimulatedProbe.
    // False with *error when this driver cannot have one.
    virtual bool AttachSimulatedProbe(const SimulatedChip& chip, std::string* error) = 0;
    virtual void DetachSimulatedProbe() = 0;
    // The simulated chip's serial line, where the tool can reach it.
    virtual std::optional<SerialLink> SimulatedSerial() = 0;

    // Why the driver found no probe, in words a person can act on.
    virtual std::string WhyNoProbe() = 0;
};

// The driver of this build: on Windows the DLL at driverPath, else the one
// the tool finds (beside it, then in the Keil installation); on Linux the
// native library (driverPath must be empty). Null with *error when it
// cannot be loaded.
std::unique_ptr<DriverHost> OpenDriverHost(const std::string& driverPath, std::string* error);

// The help of --driver where the driver can be chosen (Windows), else null.
const char* DriverOptionHelp();

}  // namespace zelkar::tool

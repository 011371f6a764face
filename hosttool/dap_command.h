// zelkar dap: the Debug Adapter Protocol on standard input and output, or
// on a TCP port of this machine.
#pragma once

#include "hosttool/probe/driver_host.h"

namespace zelkar::tool {

// port 0: standard input and output. The exit code of the tool.
int RunDebugAdapter(unsigned port, DriverHost& host);

}  // namespace zelkar::tool

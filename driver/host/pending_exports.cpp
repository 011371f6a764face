// Exports whose work arrives with the settings dialogs. Until then each
// answers what it answers for a request it has nothing to do for.
#include "driver/host/driver.h"

namespace zelkar {

std::uint32_t Driver::DllUv3Cap(std::uint32_t, void*) { return 0; }

}  // namespace zelkar

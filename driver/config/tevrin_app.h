// The driver library's application object. It has no behaviour of its own:
// being there is what tells the dialog system which module holds the
// dialog templates.
#pragma once

#include "platform/dialog.h"

namespace zelkar {

class CTevrinApp final : public CWinApp {};

}  // namespace zelkar

#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createDiveViewerWindow(ui::Navigator& navigator);

} // namespace windows

#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createDiveEntryWindow(ui::Navigator& navigator);

} // namespace windows

#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createPrintWindow(ui::Navigator& navigator);

} // namespace windows

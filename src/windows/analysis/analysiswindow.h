#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createAnalysisWindow(ui::Navigator& navigator);

} // namespace windows

#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createGeneralHelp(ui::Navigator& navigator);
ui::Form* createDiverHelp(ui::Navigator& navigator);
ui::Form* createEntryHelp(ui::Navigator& navigator);

} // namespace windows

/*
 * Lets a caller create the diver windows knowing only ui::Form.
 */
#pragma once

#include "ui/form.h"

namespace windows {

ui::Form* createDiverPanel(ui::Navigator& navigator);
ui::Form* createEquipmentEditor(ui::Navigator& navigator);
ui::Form* createPersonalEditor(ui::Navigator& navigator);

} // namespace windows

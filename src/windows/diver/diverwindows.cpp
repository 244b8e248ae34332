/*
 * Creates each diver window with new and returns it as a plain ui::Form; no parent or owner is set
 * here.
 */
#include "windows/diver/diverwindows.h"

#include "windows/diver/divereditors.h"
#include "windows/diver/diverpanel.h"

namespace windows {

ui::Form* createDiverPanel(ui::Navigator& navigator) { return new DiverPanel(navigator); }
ui::Form* createEquipmentEditor(ui::Navigator& navigator) { return new EquipmentEditor(navigator); }
ui::Form* createPersonalEditor(ui::Navigator& navigator) { return new PersonalEditor(navigator); }

} // namespace windows

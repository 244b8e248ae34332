#include "windows/diver/diverwindows.h"

namespace windows {

namespace {
const ui::WindowSpec Form2Frame{QStringLiteral("Form2"), QStringLiteral("PANNELLO DATI DIVER"), {9615, 6405}, {60, 345},
                                ui::BorderStyle::FixedDouble, QColor(192, 192, 192)};
} // namespace

ui::Form* createDiverPanel(ui::Navigator& navigator) { return new ui::Form(Form2Frame, navigator); }

namespace {
const ui::WindowSpec Form3Frame{QStringLiteral("Form3"), QStringLiteral(""), {4605, 4350}, {5100, 2355},
                                ui::BorderStyle::FixedDouble, QColor(128, 128, 128)};
} // namespace

ui::Form* createEquipmentEditor(ui::Navigator& navigator) { return new ui::Form(Form3Frame, navigator); }

namespace {
const ui::WindowSpec Form4Frame{QStringLiteral("Form4"), QStringLiteral(""), {4920, 6420}, {165, 300},
                                ui::BorderStyle::Sizable, QColor(128, 128, 128)};
} // namespace

ui::Form* createPersonalEditor(ui::Navigator& navigator) { return new ui::Form(Form4Frame, navigator); }

} // namespace windows

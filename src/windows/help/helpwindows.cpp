#include "windows/help/helpwindows.h"

namespace windows {

namespace {
const ui::WindowSpec Form5Frame{QStringLiteral("Form5"), QStringLiteral("Help Indicazioni generali."), {6525, 3630}, {1920, 1530},
                                ui::BorderStyle::Sizable, QColor(192, 192, 192)};
} // namespace

ui::Form* createGeneralHelp(ui::Navigator& navigator) { return new ui::Form(Form5Frame, navigator); }

namespace {
const ui::WindowSpec Form8Frame{QStringLiteral("Form8"), QStringLiteral("           Help cambio dati"), {3600, 3090}, {3030, 2085},
                                ui::BorderStyle::Sizable, QColor(192, 192, 192)};
} // namespace

ui::Form* createDiverHelp(ui::Navigator& navigator) { return new ui::Form(Form8Frame, navigator); }

namespace {
const ui::WindowSpec form9Frame{QStringLiteral("form9"), QStringLiteral("Help"), {3975, 2175}, {2760, 1965},
                                ui::BorderStyle::Sizable, QColor(192, 192, 192)};
} // namespace

ui::Form* createEntryHelp(ui::Navigator& navigator) { return new ui::Form(form9Frame, navigator); }

} // namespace windows

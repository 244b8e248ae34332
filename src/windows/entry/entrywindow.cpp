#include "windows/entry/entrywindow.h"

namespace windows {

namespace {
const ui::WindowSpec Form6Frame{QStringLiteral("Form6"), QStringLiteral("PANNELLO REGISTRAZIONE DATI IMMERSIONE"), {9615, 6435}, {30, 315},
                                ui::BorderStyle::Sizable, QColor(224, 224, 224)};
} // namespace

ui::Form* createDiveEntryWindow(ui::Navigator& navigator) { return new ui::Form(Form6Frame, navigator); }

} // namespace windows

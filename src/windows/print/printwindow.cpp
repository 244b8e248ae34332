#include "windows/print/printwindow.h"

namespace windows {

namespace {
const ui::WindowSpec Form10Frame{QStringLiteral("Form10"), QStringLiteral("Printer Control"), {5040, 3240}, {2010, 2160},
                                ui::BorderStyle::FixedSingle, QColor(224, 224, 224)};
} // namespace

ui::Form* createPrintWindow(ui::Navigator& navigator) { return new ui::Form(Form10Frame, navigator); }

} // namespace windows

#include "windows/analysis/analysiswindow.h"

namespace windows {

namespace {
const ui::WindowSpec Form11Frame{QStringLiteral("Form11"), QStringLiteral(""), {9615, 6375}, {60, 360},
                                ui::BorderStyle::Sizable, QColor(224, 224, 224)};
} // namespace

ui::Form* createAnalysisWindow(ui::Navigator& navigator) { return new ui::Form(Form11Frame, navigator); }

} // namespace windows

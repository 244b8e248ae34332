#include "windows/viewer/viewerwindow.h"

namespace windows {

namespace {
const ui::WindowSpec Form7Frame{QStringLiteral("Form7"), QStringLiteral("Pannello visualizzazione immersioni registrate"), {9615, 6390}, {45, 345},
                                ui::BorderStyle::Sizable, QColor(224, 224, 224)};
} // namespace

ui::Form* createDiveViewerWindow(ui::Navigator& navigator) { return new ui::Form(Form7Frame, navigator); }

} // namespace windows

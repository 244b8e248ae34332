#include "shell/mainwindow.h"
#include "shell/registry.h"
#include "windows/analysis/analysiswindow.h"
#include "windows/diver/diverwindows.h"
#include "windows/entry/entrywindow.h"
#include "windows/help/helpwindows.h"
#include "windows/print/printwindow.h"
#include "windows/viewer/viewerwindow.h"

namespace shell {

void registerProgramWindows(WindowRegistry& r) {
    r.add(QStringLiteral("Form1"), createMainWindow);
    r.add(QStringLiteral("Form2"), windows::createDiverPanel);
    r.add(QStringLiteral("Form3"), windows::createEquipmentEditor);
    r.add(QStringLiteral("Form4"), windows::createPersonalEditor);
    r.add(QStringLiteral("Form5"), windows::createGeneralHelp);
    r.add(QStringLiteral("Form6"), windows::createDiveEntryWindow);
    r.add(QStringLiteral("Form7"), windows::createDiveViewerWindow);
    r.add(QStringLiteral("Form8"), windows::createDiverHelp);
    r.add(QStringLiteral("Form10"), windows::createPrintWindow);
    r.add(QStringLiteral("form9"), windows::createEntryHelp);
    r.add(QStringLiteral("Form11"), windows::createAnalysisWindow);
}

} // namespace shell

/*
 * Ties each window name to the function that builds that window, without building any yet. start()
 * calls it before the first show(), because a name without a factory gets only a warning there.
 */
#include "shell/mainwindow.h"
#include "shell/registry.h"
#include "windows/analysis/analysiswindow.h"
#include "windows/diver/diverwindows.h"
#include "windows/entry/entrywindow.h"
#include "windows/help/helpwindows.h"
#include "windows/print/printwindow.h"
#include "windows/viewer/viewerwindow.h"

namespace shell {

// The order of these lines is free: they fill a hash, where a second add() under one name would
// replace the first.
void registerProgramWindows(WindowRegistry& r) {
    r.add(ui::window::Main, createMainWindow);
    r.add(ui::window::DiverPanel, windows::createDiverPanel);
    r.add(ui::window::EquipmentEditor, windows::createEquipmentEditor);
    r.add(ui::window::PersonalEditor, windows::createPersonalEditor);
    r.add(ui::window::GeneralHelp, windows::createGeneralHelp);
    r.add(ui::window::DiveEntry, windows::createDiveEntryWindow);
    r.add(ui::window::DiveViewer, windows::createDiveViewerWindow);
    r.add(ui::window::DiverHelp, windows::createDiverHelp);
    r.add(ui::window::Print, windows::createPrintWindow);
    r.add(ui::window::EntryHelp, windows::createEntryHelp);
    r.add(ui::window::Analysis, windows::createAnalysisWindow);
}

} // namespace shell

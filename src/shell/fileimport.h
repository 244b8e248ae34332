#pragma once
// UDDF files handed to the program (on its command line, by a file manager,
// or by a later launch through the running copy) are imported into the
// logbook, the working folder, through the same library as abissol-uddf;
// then one message box tells the diver what came of them.

#include <QList>
#include <QString>
#include <QStringList>

#include "uddf/importresult.h"

class QWidget;

namespace shell {

// The message that tells it, in the program's Italian: how many dives were
// added, were in the logbook already or were skipped and why, the diver's
// files added, and each file of which nothing was imported, with the reason.
QString importMessage(const QList<uddf::FileImport>& imports);

// Why nothing of a file was imported, in the program's Italian: a phrase that
// follows "<file> non importato: ".
QString whyNotImported(const uddf::ImportFailure& failure);

// Imports the files (absolute, or relative to the working folder; named by
// their bytes, as the file system has them, UTF-8 or not) in order and shows
// the message over `parent`. Nothing when there are none.
void importAndTell(const QList<QByteArray>& files, QWidget* parent);

} // namespace shell

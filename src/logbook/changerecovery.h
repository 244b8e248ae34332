#pragma once
// Recovery: the changes that crashed writers left in a folder, each ended forward or back
// from its intent record, and the stray files no record names removed (see change.h).
// Internal to the logbook library.
//
// Each step of a record is judged by what its files hold now (version 2; version 1 by inode):
//   placed   the name holds the new file;
//   pending  the new file is ready under its temporary name and the name still holds the old
//            one (or nothing, for a name that was free); a new file made without a name
//            (temporary "-") is never pending: what was not in place went with the process;
//   untouched the name holds the old file (nothing), the new file gone;
//   done     (add) the name was taken by another file: the file is simply not added;
//   removed / to remove  (remove) the name is gone / still holds the file to remove;
//   foreign  anything else: another file at the name, or one whose content cannot be told.
// Forward when every step is placed, pending, done or a removal; then back when no step is
// foreign, no removal has been made and every placed replacement has its kept file with the
// old content; otherwise neither can be proved: every file stays, and the record is set aside
// (renamed .abissol-aside-XXXXXXXX, which recovery never reads as a record and whose files it
// never removes) with one line on standard error. A file is deleted only when it holds what
// the record says it holds: a new file once it is in place or undone, a kept file once its
// content is in place or superseded.

#include "logbook/change.h"
#include "logbook/changefolder.h"

namespace logbook::journal {

// Recovery in a folder whose lock this process has just taken: of the current record alone,
// or of the whole folder (every record, those of earlier versions too, and the strays).
// Never throws.
Recovery recoverLocked(const Folder& folder, Look look);

} // namespace logbook::journal

#pragma once
// Recovery: the changes that crashed writers left in a folder, each ended forward or back
// from its intent record, and the stray files no record names removed (see change.h).
// Internal to the logbook library.

#include "logbook/change.h"
#include "logbook/changefolder.h"

namespace logbook::journal {

// Recovery in a folder whose lock this process has just taken. Never throws.
Recovery recoverLocked(const Folder& folder);

} // namespace logbook::journal

#pragma once
// What a FolderLock shares with every holder of it in this process. Internal to the logbook
// library.

#include "logbook/change.h"

#include <QString>

#include <sys/types.h>

namespace logbook {

struct FolderLock::Shared {
    QString folder;
    QString absolute;
    int fd = -1;
    bool locked = false;
    bool registered = false;
    dev_t device = 0;
    ino_t inode = 0;
    ~Shared();
};

} // namespace logbook

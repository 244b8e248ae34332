#pragma once
// Cases that one identity cannot run. Root writes through every permission,
// so a folder without write permission refuses nothing to root; and only
// root can mount the small file systems that make a medium read-only or a
// disk full (faults/mounts.h). So that every run covers both kinds, whoever
// runs it, a case that needs the other identity runs again in a child
// process that has it:
//
//     void refused() {
//         if (testing::ranAsOrdinaryUser()) return;
//         ... // here the process is not root
//     }
//
// The child is this test program, started on the current test function and
// data row only (`program function:tag`); its pass, failure or skip becomes
// the case's own here, with its messages.

#include <QStringList>

namespace testing {

// As root: runs the current case again in a child that has dropped to the
// user "nobody" (group "nogroup", no supplementary groups), and returns true;
// the caller returns at once. As anyone else: returns false, and the case goes
// on here.
//
// The child works in a folder of that user's own in /tmp, with copies of what
// it runs, since the build folder may be closed to others (a checkout under
// /root, or in a folder of mktemp -d): this program, the kill-at-step library
// (killatstep.h), and each file or folder that a variable of `carried` names
// in the environment (such as an install tree), the variable then naming the
// copy in the child's environment.
[[nodiscard]] bool ranAsOrdinaryUser(const QStringList& carried = {});

// As anyone but root: runs the current case again in a child that is root of
// a user and mount namespace of its own (as `unshare --user --map-root-user
// --mount` makes one), where it can mount a tmpfs, and returns true; where
// the kernel allows no such namespace, the case skips and says why. As root:
// returns false, and the case goes on here.
[[nodiscard]] bool ranWithMounts();

} // namespace testing

#pragma once
// A program stopped at a chosen file-system step, as a crash would stop it: the kill-at-step
// library (killatstep.cpp) preloaded into a child process. A crash test first runs the action
// once without a kill to learn its steps, then once more for each step with a kill before it,
// and after each kill runs the recovery and checks what the folder holds:
//
//     const testing::StepRun all = testing::runSteps(program, arguments, folder, 0);
//     for (int k = 1; k <= all.steps.size(); ++k) {
//         ...set the folder up again...
//         const testing::StepRun run = testing::runSteps(program, arguments, folder, k);
//         QVERIFY(run.killed);
//         logbook::recover(folder);   // or the program's start, a listing, the next import
//         ...every dive is the old whole pair or the new whole pair, nothing else is left...
//     }
//
// The program may be any program (abissol-uddf, the test program itself in a child mode);
// its steps are those that change the folder (see killatstep.cpp).

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testing {

// The library's file, for LD_PRELOAD: the one that KillAtStepVariable names in
// the environment (a copy where another user reaches it), else the build's.
inline constexpr char KillAtStepVariable[] = "ABISSOL_KILL_AT_STEP_LIBRARY";
QString killAtStepLibrary();

struct StepRun {
    bool killed = false; // ended by SIGKILL: the chosen step was reached
    int exitCode = -1;   // when it ended by itself
    QStringList steps;   // each step it made (number, call, names), as the library logged it
    QByteArray output;   // standard output and error
};

// Runs program with arguments (in the current folder), the library counting the steps on
// folder (made absolute here), killed before step killAt (counting from 1; 0: never). extra
// is added to the program's environment.
StepRun runSteps(const QString& program, const QStringList& arguments, const QString& folder, int killAt,
                 const QProcessEnvironment& extra = QProcessEnvironment());

} // namespace testing

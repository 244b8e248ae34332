/*
 * Starts a program with the step library preloaded and tells that library, through environment
 * variables, which folder to watch, where to log and at which step to kill. Once the child has
 * ended, its exit status, merged output and the log's lines become the StepRun handed back.
 */
#include "killatstep.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testing {

QString killAtStepLibrary() {
    const QString named = qEnvironmentVariable(KillAtStepVariable);
    return named.isEmpty() ? QStringLiteral(ABISSOL_KILL_AT_STEP_LIBRARY) : named;
}

StepRun runSteps(const QString& program, const QStringList& arguments, const QString& folder, int killAt,
                 const QProcessEnvironment& extra) {
    StepRun run;
    // The log must be read before this returns, since the temporary folder is removed with the
    // object.
    QTemporaryDir logFolder; // outside the folder whose steps count
    const QString log = logFolder.filePath(QStringLiteral("steps"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The extra variables go in first, so the library settings below win over entries of the same
    // name.
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    env.insert(QStringLiteral("LD_PRELOAD"), killAtStepLibrary());
    env.insert(QStringLiteral("ABISSOL_STEP_FOLDER"), QDir(folder).absolutePath());
    env.insert(QStringLiteral("ABISSOL_STEP_LOG"), log);
    if (killAt > 0) env.insert(QStringLiteral("ABISSOL_KILL_AT_STEP"), QString::number(killAt));
    // A sanitized build wants its runtime first; the preloaded library comes before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
    }
    run.output = child.readAll();
    run.killed = child.exitStatus() == QProcess::CrashExit && child.error() == QProcess::Crashed;
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    QFile steps(log);
    // A log that cannot be opened gives an empty step list; the empty piece after the final
    // newline is dropped.
    if (steps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : steps.readAll().split('\n'))
            if (!line.isEmpty()) run.steps.append(QString::fromUtf8(line));
    return run;
}

} // namespace testing

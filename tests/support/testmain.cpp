#include "testmain.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <cstring>
#include <vector>

namespace testing {

namespace {

// Options that choose QtTest's output themselves, or list instead of run:
// with them the run is left exactly as asked.
bool choosesOutput(int argc, char* argv[]) {
    static const char* const own[] = {"-o",   "-txt",   "-csv",       "-xml",      "-lightxml", "-junitxml",
                                      "-xunitxml", "-teamcity", "-tap", "-functions", "-datatags", "-help"};
    for (int i = 1; i < argc; ++i)
        for (const char* o : own)
            if (std::strcmp(argv[i], o) == 0) return true;
    return false;
}

// Counts from a TAP report: cases that passed (initTestCase and
// cleanupTestCase left out: they pass even when everything else skipped)
// and cases that skipped.
struct Counts {
    int passed = 0;
    int skipped = 0;
};

Counts countTap(const QString& file) {
    Counts c;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return c;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("ok ")) continue;
        if (line.contains("# SKIP")) {
            ++c.skipped;
        } else if (!line.contains(" - initTestCase()") && !line.contains(" - cleanupTestCase()")) {
            ++c.passed;
        }
    }
    return c;
}

} // namespace

int testMain(int argc, char* argv[], int (*run)(int, char**)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (choosesOutput(argc, argv)) return run(argc, argv);

    // The usual text on standard output, and a TAP copy to count from.
    QTemporaryFile tap;
    if (!tap.open()) return run(argc, argv);
    tap.close();
    const QByteArray tapOption = QFile::encodeName(tap.fileName()) + ",tap";
    std::vector<char*> args(argv, argv + argc);
    char o[] = "-o";
    char text[] = "-,txt";
    args.insert(args.end(), {o, const_cast<char*>(tapOption.constData()), o, text});
    args.push_back(nullptr);
    const int status = run(static_cast<int>(args.size() - 1), args.data());
    if (status != 0) return status;
    const Counts c = countTap(tap.fileName());
    return c.passed == 0 && c.skipped > 0 ? 77 : 0;
}

} // namespace testing

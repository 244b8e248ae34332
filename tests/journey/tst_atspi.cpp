// The real program as a screen reader finds it on the desktop's
// accessibility bus (AT-SPI): on a private X server (Xvfb), inside a private
// session bus (dbus-run-session) where the accessibility bus starts, the
// probe atspi_probe.py (pyatspi, the bindings screen readers use) reads the
// main window and where its focus is, opens the other windows through the
// controls' press actions as a screen reader does (the three help windows,
// the entry window, the viewer with a dive loaded, the analysis window after
// a run) and reads them: the help texts line by line, the charts'
// descriptions. tst_access checks the same through Qt for every window; this
// test checks that it reaches the bus.
//
// Without Xvfb, dbus-run-session, the accessibility bus (at-spi2-core) or
// pyatspi (python3-pyatspi) the test skips and says which is missing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "windows/help/helpwindows.h"

namespace {

struct Control {
    QString role, name, description;
    QStringList actions, labels;
    std::optional<QStringList> lines; // of a text read line by line
};

QList<Control> controlsOf(const QJsonArray& array) {
    QList<Control> out;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        Control c{o.value(QLatin1String("role")).toString(),
                  o.value(QLatin1String("name")).toString(),
                  o.value(QLatin1String("description")).toString(),
                  {},
                  {},
                  {}};
        for (const QJsonValue& a : o.value(QLatin1String("actions")).toArray()) c.actions.append(a.toString());
        for (const QJsonValue& l : o.value(QLatin1String("labels")).toArray()) c.labels.append(l.toString());
        if (o.contains(QLatin1String("lines"))) {
            c.lines.emplace();
            for (const QJsonValue& l : o.value(QLatin1String("lines")).toArray()) c.lines->append(l.toString());
        }
        out.append(c);
    }
    return out;
}

// The one control of the role; null when there is none or more.
const Control* only(const QList<Control>& controls, const QString& role) {
    const Control* found = nullptr;
    for (const Control& c : controls) {
        if (c.role != role) continue;
        if (found) return nullptr;
        found = &c;
    }
    return found;
}

// A dive file of the folder, in the logbook's Windows-1252, its line ended by CR LF.
bool writeDiveFile(const QString& path, const QString& line) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(line.toLatin1() + "\r\n") == line.size() + 2;
}

// A profile line: each depth in its zone of 14 characters.
QString zoned(const QStringList& depths) {
    QString line;
    for (const QString& d : depths) line += d.leftJustified(14);
    return line.trimmed();
}

// Keeps the order, repeats and empty names, so comparing the result with a list also checks how
// many controls of that role there are.
QStringList namesOf(const QList<Control>& controls, const QString& role) {
    QStringList out;
    for (const Control& c : controls)
        if (c.role == role) out.append(c.name);
    return out;
}

// A Python 3 that has pyatspi: the system's first, as Debian's package installs it there.
QString pythonWithPyatspi() {
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty()) candidates.append(onPath);
    for (const QString& python : candidates) {
        if (!QFileInfo(python).isExecutable()) continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        // A Python that fails to start, or is still importing after 30 seconds, counts as one
        // without pyatspi. The exit code means something only after a normal exit, so that is
        // asked first.
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return python;
    }
    return {};
}

} // namespace

class AtSpiTest : public QObject {
    Q_OBJECT

    QProcess m_xvfb;
    std::unique_ptr<QTemporaryDir> m_work;
    QJsonObject m_windows;
    QString m_focused; // on the main window at start

    // An unknown title gives an empty list, so a window that never opened fails the comparison
    // that follows.
    QList<Control> window(const QString& title) const { return controlsOf(m_windows.value(title).toArray()); }

private slots:
    void initTestCase() {
        const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) QSKIP("Xvfb is not installed");
        if (runSession.isEmpty()) QSKIP("dbus-run-session (dbus) is not installed");
        const QString python = pythonWithPyatspi();
        if (python.isEmpty()) QSKIP("no python3 with pyatspi (python3-pyatspi) is installed");

        m_work = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("abissol-atspi.XXXXXX")));
        QVERIFY(m_work->isValid());
        const QString book = m_work->filePath(QStringLiteral("logbook"));
        QVERIFY(QDir().mkpath(book));
        QVERIFY(QFile::copy(QStringLiteral(ABISSOL_SAMPLE), book + QStringLiteral("/napoli.num")));
        // Two dives: the viewer lists both and loads the first, the analysis runs over both.
        const QString fields = QStringLiteral("\"Secca\",\"Capri\",\"14/07/2026\",\"calmo\",\"15\",\"22\",\"200\","
                                              "\"80\",\"18.5\",\"S\",\"grotta\"");
        QVERIFY(writeDiveFile(book + QStringLiteral("/relitto.dat"), fields));
        QVERIFY(writeDiveFile(book + QStringLiteral("/relitto.grf"), zoned({"5", "12", "18.5", "9", "3"})));
        QVERIFY(writeDiveFile(book + QStringLiteral("/secca.dat"), fields));
        QVERIFY(writeDiveFile(book + QStringLiteral("/secca.grf"), zoned({"6", "25", "3"})));

        // -displayfd: the first free display, written once the server takes clients.
        m_xvfb.setStandardErrorFile(m_work->filePath(QStringLiteral("xvfb.log")));
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb does not start");
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.endsWith('\n') && m_xvfb.state() == QProcess::Running && clock.elapsed() < 15000) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        QVERIFY2(number.endsWith('\n'), "Xvfb does not take clients");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_FATAL_WARNINGS"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.setStandardErrorFile(m_work->filePath(QStringLiteral("probe.log")));
        probe.start(runSession, {QStringLiteral("--"), python, QStringLiteral(ABISSOL_ATSPI_PROBE),
                                 QStringLiteral(ABISSOL_PROGRAM), book});
        QVERIFY2(probe.waitForStarted(10000), "dbus-run-session does not start");
        QVERIFY2(probe.waitForFinished(120000), "the probe did not end within 2 minutes");
        const QByteArray out = probe.readAllStandardOutput();
        QFile log(m_work->filePath(QStringLiteral("probe.log")));
        const QByteArray errors = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        const QJsonObject answer = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
        const QString status = answer.value(QLatin1String("status")).toString();
        if (status.isEmpty())
            QFAIL(qPrintable(QStringLiteral("the probe answered nothing (exit %1); its output:\n%2\n%3")
                                 .arg(probe.exitCode())
                                 .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(errors.right(3000)))));
        if (status == QLatin1String("skip")) QSKIP(qPrintable(answer.value(QLatin1String("reason")).toString()));
        QVERIFY2(!errors.contains("runtime error") && !errors.contains("Sanitizer"),
                 qPrintable(QStringLiteral("the sanitizers reported a fault:\n") +
                            QString::fromLocal8Bit(errors.right(3000))));
        m_windows = answer.value(QLatin1String("windows")).toObject();
        m_focused = answer.value(QLatin1String("focused")).toString();
        QVERIFY2(status == QLatin1String("ok"), qPrintable(answer.value(QLatin1String("reason")).toString() + u'\n' +
                                                           QString::fromLocal8Bit(errors.right(3000))));
    }

    void cleanupTestCase() {
        // Also reached after a skip, when the server was never started.
        if (m_xvfb.state() == QProcess::NotRunning) return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) m_xvfb.kill();
    }

    void toolbarPicturesArePushButtons() {
        const QList<Control> main = window(QStringLiteral("REGISTRO IMMERSIONI"));
        QStringList buttons;
        for (const Control& c : main)
            if (c.role == QLatin1String("push button")) {
                // Having the role is not enough: a screen reader can only press a button that
                // offers this action.
                QVERIFY2(c.actions.contains(QLatin1String("Press")), qPrintable(c.name));
                buttons.append(c.name);
            }
        // The six pictures, the four blank buttons, the strip along the bottom.
        QCOMPARE(buttons, (QStringList{"Help", "Diver", "Nuova", "Mostra", "Analizza", "Esci", "Prossima utility 1",
                                       "Prossima utility 2", "Prossima utility 3", "Prossima utility 4", "Mostra"}));
        // The pictures that act as buttons must not turn up as images too.
        QCOMPARE(namesOf(main, QStringLiteral("image")), QStringList{"Abissol Book"});
    }

    void entryBoxesNamedAndLabelled() {
        // Pressed through its action, "Nuova" opened the entry window.
        const QList<Control> entry = window(QStringLiteral("PANNELLO REGISTRAZIONE DATI IMMERSIONE"));
        QStringList want{"Localita' immersione",  "Zona immersione",         "Data Immersione",
                         "Mare/calmo,agitato",    "Visibilita' in acqua mt", "Temperatura acqua",
                         "Aria bombola inizio A", "Aria bombola fine A",     "Max profondita' mt",
                         "Sosta sicurezza S/N",   "Commenti immersione"};
        for (int k = 0; k < 30; ++k) want.append(QStringLiteral("Min. %1 mt").arg(3 * (k + 1)));
        want.append(QStringLiteral("Nome immersione"));
        QCOMPARE(namesOf(entry, QStringLiteral("text")), want);
        for (const Control& c : entry) {
            if (c.role != QLatin1String("text")) continue;
            QVERIFY2(!c.labels.isEmpty(), qPrintable(c.name + QStringLiteral(" is labelled by nothing")));
            for (const QString& label : c.labels)
                QVERIFY2(c.name.contains(label.trimmed()), qPrintable(c.name + QStringLiteral(": ") + label));
        }
    }

    void mainWindowFocusOnMostra() { QCOMPARE(m_focused, QStringLiteral("Mostra")); }

    void helpWindowsReadLineByLine_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        for (const windows::HelpPage* page :
             {&windows::generalHelpPage(), &windows::diverHelpPage(), &windows::entryHelpPage()})
            QTest::newRow(qPrintable(page->frame.name)) << page->frame.title << page->lines;
    }
    void helpWindowsReadLineByLine() {
        // Its lines as they stand on the window, the empty one too, named by the heading;
        // besides it only the button.
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QVERIFY2(m_windows.contains(title), qPrintable(QStringLiteral("no window \"%1\"").arg(title)));
        const QList<Control> help = window(title);
        QCOMPARE(help.size(), 2);
        const Control* text = only(help, QStringLiteral("label"));
        QVERIFY(text);
        QCOMPARE(text->name, lines.first().trimmed());
        QVERIFY(text->lines);
        QCOMPARE(*text->lines, lines);
        QCOMPARE(namesOf(help, QStringLiteral("push button")).size(), 1);
    }

    void viewerChartDescribed() {
        // The first dive of the list, loaded.
        const QList<Control> viewer = window(QStringLiteral("Pannello visualizzazione immersioni registrate"));
        const Control* chart = only(viewer, QStringLiteral("chart"));
        QVERIFY(chart);
        QCOMPARE(chart->name, QStringLiteral("Profilo immersione"));
        QCOMPARE(chart->description, QStringLiteral("Minuto 3: 5 m; minuto 6: 12 m; minuto 9: 18.5 m; minuto 12: 9 m; "
                                                    "minuto 15: 3 m. Profondità massima 18.5 m al minuto 9."));
    }

    void analysisChartDescribed() {
        const QList<Control> analysis = window(QStringLiteral("Analisi immersioni"));
        const Control* chart = only(analysis, QStringLiteral("chart"));
        QVERIFY(chart);
        QCOMPARE(chart->name, QStringLiteral("Permanenza alle varie profondità (minuti)"));
        QCOMPARE(chart->description,
                 QStringLiteral("0-10 metri: 15 minuti; 10-15 metri: 3 minuti; 15-20 metri: 3 minuti; "
                                "20-25 metri: 0 minuti; 25-30 metri: 3 minuti; 30-35 metri: 0 minuti; "
                                "35-40 metri: 0 minuti; 40-45 metri: 0 minuti; 45-50 metri: 0 minuti; "
                                "50-55 metri: 0 minuti; 55-60 metri: 0 minuti."));
        // Every picture a screen reader meets there says what it shows.
        QCOMPARE(namesOf(analysis, QStringLiteral("image")),
                 (QStringList{"Analisi immersioni", "Profondimetro", "Ancora"}));
    }

    // The viewer's list of dives is a list of their names; the analysis window's hidden list
    // of profile files is not there at all, nor are its rows, which said they were showing.
    void fileListsAsTheyShow() {
        const QList<Control> viewer = window(QStringLiteral("Pannello visualizzazione immersioni registrate"));
        QCOMPARE(namesOf(viewer, QStringLiteral("list")).size(), 1);
        QCOMPARE(namesOf(viewer, QStringLiteral("list item")), (QStringList{"relitto.dat", "secca.dat"}));
        const QList<Control> analysis = window(QStringLiteral("Analisi immersioni"));
        QVERIFY(!analysis.isEmpty());
        QCOMPARE(namesOf(analysis, QStringLiteral("list")), QStringList());
        QCOMPARE(namesOf(analysis, QStringLiteral("list item")), QStringList());
    }

    void untitledWindowNamed() {
        // Pressed through its action, "Analizza" opened the analysis window,
        // whose title bar stays blank.
        QVERIFY2(m_windows.contains(QStringLiteral("Analisi immersioni")), "no window \"Analisi immersioni\"");
        QVERIFY(namesOf(window(QStringLiteral("Analisi immersioni")), QStringLiteral("text"))
                    .contains(QStringLiteral("Totale tempo immersione")));
    }
};

// The test needs no display of its own: the windows belong to the program, which runs as a
// separate process.
QTEST_GUILESS_MAIN(AtSpiTest)
#include "tst_atspi.moc"

// What the program tells the desktop: its application id as the desktop
// file name, and its icon on every window the registry makes, whichever way
// the window is reached and also when it is made again after a close. And the
// real program's start where no thread can be started.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "shell/application.h"
#include "shell/registry.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/windownames.h"

namespace {

QImage pixels(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        shell::setUpApplication(*qApp);
        m_icon = pixels(shell::programIcon(), 32);
        QVERIFY(!m_icon.isNull());
        // The picture is the program's own, not an empty or one-colour square.
        QSet<QRgb> colours;
        for (int y = 0; y < m_icon.height(); ++y)
            for (int x = 0; x < m_icon.width(); ++x) colours.insert(m_icon.pixel(x, y));
        QVERIFY2(colours.size() > 8, "the program's icon has hardly any colour");
    }

    void desktopIdentity() {
        const QString id = shell::applicationId();
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z][a-z0-9]*)+\\.[A-Za-z][A-Za-z0-9]*$"))
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        QCOMPARE(QGuiApplication::desktopFileName(), id);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("abissol-book"));
        QCOMPARE(pixels(QApplication::windowIcon(), 32), m_icon);
    }

    void everyWindowCarriesTheIcon_data() {
        QTest::addColumn<QString>("name");
        for (const QString& n : ui::window::All) QTest::newRow(qPrintable(n)) << n;
    }
    void everyWindowCarriesTheIcon() {
        QFETCH(QString, name);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        shell::WindowRegistry registry;
        shell::registerProgramWindows(registry);
        for (int round = 0; round < 2; ++round) {
            registry.show(name);
            ui::Form* w = registry.window(name);
            QVERIFY(w);
            QCOMPARE(pixels(w->windowIcon(), 32), m_icon);
            // What the window system is given, at a taskbar's size too.
            QVERIFY(w->windowHandle());
            QCOMPARE(pixels(w->windowHandle()->icon(), 32), m_icon);
            QCOMPARE(pixels(w->windowHandle()->icon(), 16), pixels(shell::programIcon(), 16));
            // Closed through its title bar, it is made anew the next time.
            QVERIFY(w->close());
            QTRY_VERIFY(!registry.window(name));
        }
    }

    // Where no thread can be started (the no-threads library refuses every
    // one, as the system does past `ulimit -u`), the program still starts,
    // doing on its own thread what a helper would have done, and takes later
    // launches.
    void startsWithoutThreads() {
        QTemporaryDir folder, runtime;
        QVERIFY(folder.isValid() && runtime.isValid());
        const QString refused = runtime.filePath(QStringLiteral("refused"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("ABISSOL_REFUSED_THREADS"), refused);
        QProcessEnvironment alone = env;
        alone.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ABISSOL_NO_THREADS_LIBRARY));
        // A sanitized build wants its runtime first; the preloaded library comes before it.
        alone.insert(QStringLiteral("ASAN_OPTIONS"),
                     env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        QProcess program;
        program.setProcessEnvironment(alone);
        program.setWorkingDirectory(folder.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ABISSOL_PROGRAM), {});
        QVERIFY(program.waitForStarted(10000));
        QVERIFY2(!program.waitForFinished(2000),
                 qPrintable(QStringLiteral("the program ended with status %1").arg(program.exitCode())));
        QFile log(refused);
        QVERIFY2(log.open(QIODevice::ReadOnly) && log.readAll().startsWith("refused\n"), "no thread was refused");
        QProcess later;
        later.setProcessEnvironment(env);
        later.setWorkingDirectory(folder.path());
        later.start(QStringLiteral(ABISSOL_PROGRAM), {});
        QVERIFY(later.waitForFinished(20000));
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

private:
    QImage m_icon;
};

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"

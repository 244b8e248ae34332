// The installed program's sample profile: a main window started in a folder
// without "napoli.num" draws the copy installed in the program's data folder,
// found through XDG_DATA_DIRS, and leaves the folder as it was; a folder's own
// file still comes first.
//
// ABISSOL_INSTALL_PREFIX names the install tree that check_package_install made.

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "recordingnavigator.h"
#include "shell/mainwindow.h"
#include "testfolder.h"
#include "ui/message.h"

namespace {

// The dots of the profile: every circle after the first (the surface mark).
int drawnSamples(const ui::Form& w) {
    int circles = 0;
    for (const ui::DrawOp& op : w.surface().ops())
        if (op.kind == ui::DrawOp::Kind::Circle) ++circles;
    return circles - 1;
}

// Numbers in the file, counted apart from the program's own reader.
int numbersIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QStringList words =
        QString::fromLatin1(f.readAll()).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    int n = 0;
    for (const QString& w : words) {
        bool ok = false;
        w.toDouble(&ok);
        if (!ok) break;
        ++n;
    }
    return n;
}

} // namespace

class InstalledSampleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString prefix = qEnvironmentVariable("ABISSOL_INSTALL_PREFIX");
        if (prefix.isEmpty()) QSKIP("ABISSOL_INSTALL_PREFIX is not set");
        m_installed = QDir(prefix).filePath(QStringLiteral("share/abissol-book/napoli.num"));
        QVERIFY2(QFileInfo::exists(m_installed), qPrintable(m_installed + QStringLiteral(" is missing")));
        m_installedSamples = numbersIn(m_installed);
        QVERIFY2(m_installedSamples > 0, "the installed sample holds no depth");
        m_shareDirs = QDir(prefix).filePath(QStringLiteral("share"));
        // The user's own data folder stays out of the lookup.
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }

    void sample_data() {
        // dataDirs: where XDG_DATA_DIRS points, "prefix" standing for the
        // install tree's share folder.
        QTest::addColumn<QString>("dataDirs");
        QTest::addColumn<bool>("ownPresent");
        QTest::addColumn<QByteArray>("ownFile");
        QTest::addColumn<bool>("expectInstalled");
        QTest::addColumn<int>("ownSamples");
        QTest::newRow("installed copy, empty folder") << QStringLiteral("prefix") << false << QByteArray() << true << 0;
        QTest::newRow("installed copy among other data folders")
            << QStringLiteral("/nonexistent:other:prefix") << false << QByteArray() << true << 0;
        QTest::newRow("folder's own file comes first")
            << QStringLiteral("prefix") << true << QByteArray("3 6 9\r\n") << false << 3;
        QTest::newRow("folder's own empty file comes first")
            << QStringLiteral("prefix") << true << QByteArray() << false << 0;
        QTest::newRow("no installed copy, empty folder")
            << QStringLiteral("other") << false << QByteArray() << false << 0;
    }
    void sample() {
        QFETCH(QString, dataDirs);
        QFETCH(bool, ownPresent);
        QFETCH(QByteArray, ownFile);
        QFETCH(bool, expectInstalled);
        QFETCH(int, ownSamples);

        QTemporaryDir other;
        QVERIFY(other.isValid());
        QStringList dirs = dataDirs.split(QLatin1Char(':'));
        for (QString& d : dirs) {
            if (d == QLatin1String("prefix")) d = m_shareDirs;
            if (d == QLatin1String("other")) d = other.path();
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dirs.join(QLatin1Char(':'))));

        testing::WorkFolder folder;
        if (ownPresent) QVERIFY(testing::writeBytes(QStringLiteral("napoli.num"), ownFile));
        const auto listing = [&folder] {
            return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = listing();

        if (expectInstalled)
            QCOMPARE(QFileInfo(shell::sampleProfilePath()).canonicalFilePath(),
                     QFileInfo(m_installed).canonicalFilePath());
        else
            QCOMPARE(shell::sampleProfilePath(), QStringLiteral("napoli.num"));

        ui::MessageRecorder messages;
        testing::RecordingNavigator nav;
        shell::MainWindow w(nav);
        w.open();
        QCOMPARE(drawnSamples(w), expectInstalled ? m_installedSamples : ownSamples);
        QVERIFY(messages.messages().isEmpty());
        // Nothing is copied into, or written in, the working folder.
        QCOMPARE(listing(), before);
        if (ownPresent) QCOMPARE(testing::readBytes(QStringLiteral("napoli.num")), ownFile);
    }

private:
    QTemporaryDir m_home;
    QString m_installed;
    QString m_shareDirs;
    int m_installedSamples = 0;
};

QTEST_MAIN(InstalledSampleTest)
#include "tst_installedsample.moc"

// The installed UDDF file type, as the desktop reads it: the shared-mime-info
// database built by update-mime-database from the installed type and the
// common ones, read through QMimeDatabase (as Qt's and KDE's file dialogs
// and file manager do) and, where GLib's gio tool is installed, through GIO
// (as GTK's do). A file is UDDF by its name (*.uddf, in any case) or, when
// its name says nothing, by its root element <uddf>, with the namespace of
// UDDF 3.2 or none; other XML is not.
//
// ABISSOL_INSTALL_PREFIX names the install tree that check_package_install made.

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class MimeTypeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString installed = qEnvironmentVariable("ABISSOL_INSTALL_PREFIX");
        if (installed.isEmpty()) QSKIP("ABISSOL_INSTALL_PREFIX is not set");
        m_type = qEnvironmentVariable("ABISSOL_UDDF_MIME_TYPE");
        QVERIFY(!m_type.isEmpty());
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty()) QSKIP("update-mime-database (shared-mime-info) is not installed");
        QVERIFY(m_data.isValid() && m_files.isValid());

        const QString name = qEnvironmentVariable("ABISSOL_APP_ID") + QStringLiteral(".xml");
        const QString packages = m_data.filePath(QStringLiteral("mime/packages"));
        QVERIFY(QDir().mkpath(packages));
        QVERIFY(QFile::copy(QDir(installed).filePath(QStringLiteral("share/mime/packages/") + name),
                            QDir(packages).filePath(name)));
        // The desktop's common types beside it, as on a diver's machine.
        const QString common = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
        if (!QFile::exists(common)) QSKIP("shared-mime-info's freedesktop.org.xml is not installed");
        QVERIFY(QFile::copy(common, QDir(packages).filePath(QStringLiteral("freedesktop.org.xml"))));
        // Only this database (and Qt's own copy of the common types).
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("none"))));
        QProcess p;
        p.start(tool, {m_data.filePath(QStringLiteral("mime"))});
        QVERIFY(p.waitForFinished(30000));
        // Nothing to say about the file: no error and no warning.
        const QByteArray said = p.readAllStandardError() + p.readAllStandardOutput();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && said.isEmpty(), said.constData());
        QVERIFY(QFile::exists(m_data.filePath(QStringLiteral("mime/mime.cache"))));
    }

    void detect_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("uddf");
        const QByteArray v32 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.2\">\n"
                               "  <generator><name>x</name></generator>\n</uddf>\n";
        const QByteArray bare = "<?xml version=\"1.0\"?>\n<uddf version=\"3.1.0\"><generator/></uddf>\n";
        const QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"/>\n";
        QTest::newRow("*.uddf") << "logbook.uddf" << v32 << true;
        QTest::newRow("*.UDDF") << "DIVES.UDDF" << bare << true;
        QTest::newRow("*.uddf, CR LF") << "crlf.uddf" << QByteArray(v32).replace("\n", "\r\n") << true;
        // A name that says nothing: the content decides. (A name that says
        // something else, such as *.xml, decides on its own: the desktop
        // looks at the content only where the name is not enough.)
        QTest::newRow("no extension, UDDF 3.2 root") << "download" << v32 << true;
        QTest::newRow("unknown extension, root without namespace") << "computer.export" << bare << true;
        QTest::newRow("no extension, root after a comment")
            << "commented" << QByteArray("<?xml version=\"1.0\"?>\n<!-- from the dive computer -->\n<uddf>\n</uddf>\n")
            << true;
        QTest::newRow("no extension, another root") << "track" << gpx << false;
        QTest::newRow("no extension, uddf only in the text")
            << "notes" << QByteArray("<?xml version=\"1.0\"?>\n<notes>uddf</notes>\n") << false;
        QTest::newRow("no extension, a root named like it")
            << "other" << QByteArray("<?xml version=\"1.0\"?>\n<uddfx/>\n") << false;
    }
    void detect() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, uddf);
        const QString path = m_files.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        if (uddf) {
            QCOMPARE(type.name(), m_type);
            QVERIFY(type.inherits(QStringLiteral("application/xml")));
        } else {
            QVERIFY2(type.name() != m_type, qPrintable(type.name()));
        }
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty()) return;
        QProcess p;
        p.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), path});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray said = "standard::content-type: " + m_type.toUtf8() + '\n';
        QVERIFY2(out.contains(said) == uddf, out.constData());
    }

    void described() {
        const QMimeType type = QMimeDatabase().mimeTypeForName(m_type);
        QVERIFY(type.isValid());
        QCOMPARE(type.globPatterns(), QStringList{QStringLiteral("*.uddf")});
        QCOMPARE(type.preferredSuffix(), QStringLiteral("uddf"));
        QVERIFY(!type.comment().isEmpty());
    }

private:
    QTemporaryDir m_data, m_files;
    QString m_type;
};

QTEST_GUILESS_MAIN(MimeTypeTest)
#include "tst_mimetype.moc"

#pragma once
// A private X server (Xvfb) to start the real program on. Under the
// sanitizers the program on X runs with the preset's options as they are: the
// report of the xcb platform's keyboard-map library is suppressed in
// scripts/asan.supp.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace testing {

// A private X server, Xvfb on a display number of its own choosing, for the
// programs a test starts; it ends with the object.
class XServer {
public:
    XServer() = default;
    ~XServer() {
        if (m_xvfb.state() == QProcess::NotRunning) return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(10000)) m_xvfb.kill();
        m_xvfb.waitForFinished();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts it: empty when it takes clients, else why not (a test skips
    // where Xvfb is not installed: `installed()`).
    QString start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return QStringLiteral("Xvfb is not installed");
        m_xvfb.start(program,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(10000)) return QStringLiteral("Xvfb did not start: ") + m_xvfb.errorString();
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.endsWith('\n') && m_xvfb.state() == QProcess::Running && clock.elapsed() < 15000) {
            m_xvfb.waitForReadyRead(100);
            number += m_xvfb.readAllStandardOutput();
        }
        if (!number.endsWith('\n')) return QStringLiteral("Xvfb does not take clients");
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return {};
    }
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // ":N", for DISPLAY.
    QString display() const { return m_display; }

private:
    QProcess m_xvfb;
    QString m_display;
};

} // namespace testing

#pragma once
// Start-up, written once. run() is the whole program, main() and all: the
// command line, a copy already running on the logbook folder, the display,
// the font set-up, the application, then start(). start() is what follows
// once an application exists, and what the tests start in their own
// application: the program's set-up, the windows with the main window shown,
// the listener for later launches, the import of the files it was given.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "shell/instance.h"
#include "shell/registry.h"

namespace shell {

struct StartOptions {
    // UDDF files to import into the logbook once the main window shows.
    QList<QByteArray> importFiles; // as the file system names them
    // Where later launches on this logbook folder reach this copy (null: they
    // do not).
    std::unique_ptr<InstanceServer> server;
    // No copy of the program can be kept off the folder (later launches
    // cannot reach this one): the main window says so once it shows.
    bool unguarded = false;
};

// What the main window says when `unguarded`.
QString unguardedMessage();
// What a launch shows when the copy running on `folder` does not answer.
QString noAnswerMessage(const QString& folder);

// The running program: its windows and the listener for later launches.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(std::unique_ptr<InstanceServer> server);
    ~Session() override;

    WindowRegistry& registry() { return m_registry; }

    // A later launch on this logbook folder: the main window comes to the
    // front, and the files it was given are imported and told.
    void launched(const QList<QByteArray>& files);
    // Later launches no longer reach this copy: it is ending.
    void stopServing();

private:
    WindowRegistry m_registry;
    std::unique_ptr<InstanceServer> m_server;
};

// The program in the application that exists (a QApplication).
std::unique_ptr<Session> start(StartOptions options);

// The program: returns its exit status. `started`, when given, is called
// once start() is done, before the event loop runs.
int run(int argc, char* argv[], const std::function<void(Session&)>& started = {});

} // namespace shell

#pragma once
// Start-up, written once. run() is the whole program, main() and all: the
// font set-up, the application, then start(). start() is what follows once
// an application exists, and what the tests start in their own application:
// the program's set-up, the recovery of the logbook folder, the windows with
// the main window shown.

#include <QObject>
#include <functional>
#include <memory>

#include "shell/registry.h"

namespace shell {

struct StartOptions {};

// The running program: its windows.
class Session : public QObject {
    Q_OBJECT
public:
    Session();
    ~Session() override;

    WindowRegistry& registry() { return m_registry; }

private:
    WindowRegistry m_registry;
};

// The program in the application that exists (a QApplication).
std::unique_ptr<Session> start(StartOptions options);

// The program: returns its exit status. `started`, when given, is called
// once start() is done, before the event loop runs.
int run(int argc, char* argv[], const std::function<void(Session&)>& started = {});

} // namespace shell

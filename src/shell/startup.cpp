#include "shell/startup.h"

#include <QApplication>

#include "logbook/change.h"
#include "shell/application.h"
#include "shell/fontsetup.h"
#include "ui/layout.h"
#include "ui/windownames.h"

namespace shell {

Session::Session() = default;
Session::~Session() = default;

std::unique_ptr<Session> start(StartOptions) {
    setUpApplication(*qApp);
    logbook::recover(); // a change a crashed writer left in the logbook folder is ended first
    auto session = std::make_unique<Session>();
    WindowRegistry& registry = session->registry();
    registerProgramWindows(registry);
    registry.show(ui::window::Main);
    return session;
}

int run(int argc, char* argv[], const std::function<void(Session&)>& started) {
    FontSetUp fonts; // overlaps the display connection
    QApplication app(argc, argv);
    fonts.prepare(ui::dialogFont()); // overlaps building the main window

    const std::unique_ptr<Session> session = start({});
    QObject::connect(&session->registry(), &WindowRegistry::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (started) started(*session);
    fonts.finish();
    return app.exec();
}

} // namespace shell

#include <QApplication>

#include "logbook/change.h"
#include "shell/application.h"
#include "shell/fontsetup.h"
#include "shell/registry.h"
#include "ui/layout.h"

int main(int argc, char* argv[]) {
    shell::FontSetUp fonts; // overlaps the display connection
    QApplication app(argc, argv);
    fonts.prepare(ui::dialogFont()); // overlaps building the main window
    shell::setUpApplication(app);
    logbook::recover(); // a change a crashed writer left in the logbook folder is ended first

    shell::WindowRegistry registry;
    shell::registerProgramWindows(registry);
    QObject::connect(&registry, &shell::WindowRegistry::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    registry.show(ui::window::Main);
    fonts.finish();
    return app.exec();
}

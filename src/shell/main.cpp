#include <QApplication>
#include <QStyleFactory>

#include "shell/registry.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("abissol-book"));
    QApplication::setOrganizationName(QStringLiteral("abissol-book"));
    QApplication::setDesktopFileName(QStringLiteral("abissol-book"));
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(classic);

    shell::WindowRegistry registry;
    shell::registerProgramWindows(registry);
    QObject::connect(&registry, &shell::WindowRegistry::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    registry.show(ui::window::Main);
    return app.exec();
}

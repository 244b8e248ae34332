#include "shell/application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include "ui/picture.h"

namespace shell {

QString applicationId() { return QStringLiteral(ABISSOL_APP_ID); }

QIcon programIcon() {
    // Rendered from ":/images/abissol-book.svg" at build time, at the sizes a
    // window manager is given, and checked by the build: opening a window
    // draws no SVG and looks for no icon plugin.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 32, 48, 64}) {
            const QString resource = QStringLiteral(":/icons/icon-%1.img").arg(size);
            const QImage image = ui::storedPicture(resource);
            if (image.isNull()) qFatal("The window icon %s is not in the program", qUtf8Printable(resource));
            i.addPixmap(QPixmap::fromImage(image));
        }
        return i;
    }();
    return icon;
}

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("abissol-book"));
    QApplication::setOrganizationName(QStringLiteral("abissol-book"));
    QApplication::setDesktopFileName(applicationId());
    // Every window without an icon of its own shows the application's.
    QApplication::setWindowIcon(programIcon());
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(classic);
}

} // namespace shell

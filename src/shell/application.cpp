#include "shell/application.h"

#include <QApplication>
#include <QPixmap>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

#include "ui/picture.h"

namespace shell {

QString applicationId() { return QStringLiteral(ABISSOL_APP_ID); }

QIcon programIcon() {
    // Rendered from ":/images/abissol-book.svg" at build time, at the sizes a
    // window manager is given: opening a window draws no SVG and looks for
    // no icon plugin.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 32, 48, 64}) {
            const QImage image = ui::storedPicture(QStringLiteral(":/icons/icon-%1.img").arg(size));
            if (!image.isNull()) i.addPixmap(QPixmap::fromImage(image));
        }
        return i.isNull() ? QIcon(QStringLiteral(":/images/abissol-book.svg")) : i;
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

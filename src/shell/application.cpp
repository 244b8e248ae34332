#include "shell/application.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

namespace shell {

QString applicationId() { return QStringLiteral(ABISSOL_APP_ID); }

QIcon programIcon() {
    static const QIcon icon(QStringLiteral(":/images/abissol-book.svg"));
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

// Build-time check: every picture and window icon the build rendered can be
// used as the program uses it, its pixels read in place from the program's
// own compiled resources (ui/picture.h): uncompressed, aligned, whole. A
// picture that cannot be used stops the build here; the program never falls
// back to drawing its SVG on a screen of ordinary density.
//
//   abissol-picturecheck STAMP PICTURE... --icons SIZE...

#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ui/picture.h"

namespace {

bool usable(const QImage& image, const QString& what) {
    if (!image.isNull()) return true;
    std::fprintf(stderr, "abissol-picturecheck: %s cannot be used in place (ui/picture.h)\n", qPrintable(what));
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: abissol-picturecheck STAMP PICTURE... --icons SIZE...\n");
        return 2;
    }
    bool ok = true, icons = false;
    for (int i = 2; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("--icons")) {
            icons = true;
        } else if (icons) {
            const QString resource = QStringLiteral(":/icons/icon-%1.img").arg(word);
            const QImage icon = ui::storedPicture(resource);
            ok = usable(icon, resource) && ok;
            if (!icon.isNull() && icon.size() != QSize(word.toInt(), word.toInt())) {
                std::fprintf(stderr, "abissol-picturecheck: %s is not %s pixels square\n", qPrintable(resource),
                             qPrintable(word));
                ok = false;
            }
        } else {
            ok = usable(ui::prerenderedPicture(QStringLiteral(":/images/%1.svg").arg(word)),
                        QStringLiteral(":/prerendered/%1.img").arg(word)) &&
                 ok;
        }
    }
    if (!ok) return 1;
    QFile stamp(QString::fromLocal8Bit(argv[1]));
    return stamp.open(QIODevice::WriteOnly) ? 0 : 1;
}

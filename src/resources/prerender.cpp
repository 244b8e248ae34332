// Build-time helper: renders the program's SVG pictures once, so that the
// running program only copies pixels to the screen.
//
//   abissol-prerender image SVG OUT     the picture at its own size, as the
//                                       picture boxes draw it (ui/picture.h)
//   abissol-prerender icon SVG SIZE OUT the picture fitted in a square of
//                                       SIZE pixels, in the same form (the
//                                       program's window icon)

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>
#include <cstring>

#include "ui/picture.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "abissol-prerender: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    if (mode == QLatin1String("image") && args.size() == 4) {
        QSvgRenderer renderer(args.at(2));
        if (!renderer.isValid()) return fail(QStringLiteral("cannot read %1").arg(args.at(2)));
        const QImage image = ui::renderPicture(renderer);
        QFile out(args.at(3));
        if (!out.open(QIODevice::WriteOnly) || out.write(ui::encodePicture(image)) < 0 || !out.flush())
            return fail(QStringLiteral("cannot write %1").arg(args.at(3)));
        return 0;
    }
    if (mode == QLatin1String("icon") && args.size() == 5) {
        QSvgRenderer renderer(args.at(2));
        if (!renderer.isValid()) return fail(QStringLiteral("cannot read %1").arg(args.at(2)));
        bool ok = false;
        const int size = args.at(3).toInt(&ok);
        if (!ok || size <= 0 || size > 4096) return fail(QStringLiteral("bad size %1").arg(args.at(3)));
        const QImage image = ui::renderIcon(renderer, size);
        QFile out(args.at(4));
        if (!out.open(QIODevice::WriteOnly) || out.write(ui::encodePicture(image)) < 0 || !out.flush())
            return fail(QStringLiteral("cannot write %1").arg(args.at(4)));
        return 0;
    }
    return fail(QStringLiteral("usage: abissol-prerender image SVG OUT | icon SVG SIZE OUT"));
}

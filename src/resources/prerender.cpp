// Build-time helper: renders the program's SVG pictures once, so that the
// running program only copies pixels to the screen, and the program's icon
// for the desktop's icon theme.
//
//   abissol-prerender image SVG OUT     the picture at its own size, as the
//                                       picture boxes draw it (ui/picture.h)
//   abissol-prerender icon SVG SIZE OUT the picture fitted in a square of
//                                       SIZE pixels, in the same form (the
//                                       program's window icon)
//   abissol-prerender png SVG OUTDIR NAME SIZE...
//                                       the same square as a PNG, written as
//                                       OUTDIR/SIZExSIZE/apps/NAME.png for
//                                       every SIZE (the icon theme's sizes)

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>
#include <optional>

#include "ui/picture.h"
#include "ui/picturerender.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "abissol-prerender: %s\n", qPrintable(message));
    return 1;
}

// An icon size in pixels, or nothing when `text` is none.
std::optional<int> iconSize(const QString& text) {
    bool ok = false;
    const int size = text.toInt(&ok);
    if (!ok || size <= 0 || size > 4096) return std::nullopt;
    return size;
}

bool writePicture(const QImage& image, const QString& fileName) {
    QFile out(fileName);
    return out.open(QIODevice::WriteOnly) && out.write(ui::encodePicture(image)) >= 0 && out.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    // Renders without a display; text in a picture still finds its fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const bool known = (mode == QLatin1String("image") && args.size() == 4) ||
                       (mode == QLatin1String("icon") && args.size() == 5) ||
                       (mode == QLatin1String("png") && args.size() >= 6);
    if (!known)
        return fail(QStringLiteral("usage: abissol-prerender image SVG OUT | icon SVG SIZE OUT | "
                                   "png SVG OUTDIR NAME SIZE..."));

    QSvgRenderer renderer(args.at(2));
    if (!renderer.isValid()) return fail(QStringLiteral("cannot read %1").arg(args.at(2)));

    if (mode == QLatin1String("image")) {
        if (!writePicture(ui::renderPicture(renderer), args.at(3)))
            return fail(QStringLiteral("cannot write %1").arg(args.at(3)));
        return 0;
    }
    if (mode == QLatin1String("icon")) {
        const std::optional<int> size = iconSize(args.at(3));
        if (!size) return fail(QStringLiteral("bad size %1").arg(args.at(3)));
        if (!writePicture(ui::renderIcon(renderer, *size), args.at(4)))
            return fail(QStringLiteral("cannot write %1").arg(args.at(4)));
        return 0;
    }
    const QDir out(args.at(3));
    const QString name = args.at(4);
    for (qsizetype i = 5; i < args.size(); ++i) {
        const std::optional<int> size = iconSize(args.at(i));
        if (!size) return fail(QStringLiteral("bad size %1").arg(args.at(i)));
        const QString dir = QStringLiteral("%1x%1/apps").arg(*size);
        if (!out.mkpath(dir)) return fail(QStringLiteral("cannot create %1").arg(out.filePath(dir)));
        const QString file = out.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!ui::renderIcon(renderer, *size).save(file, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}

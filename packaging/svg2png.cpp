// Build-time helper: renders the program's SVG icon into the PNG sizes of
// the hicolor icon theme.
//
//   abissol-svg2png ICON.svg OUTDIR NAME SIZE...
//
// writes OUTDIR/SIZExSIZE/apps/NAME.png for every SIZE.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>

#include "ui/picture.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "abissol-svg2png: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Renders without a display; text in the icon still finds its fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() < 5) return fail(QStringLiteral("usage: abissol-svg2png ICON.svg OUTDIR NAME SIZE..."));

    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) return fail(QStringLiteral("cannot read %1").arg(args.at(1)));

    const QDir out(args.at(2));
    const QString name = args.at(3);
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 4096) return fail(QStringLiteral("bad size %1").arg(args.at(i)));

        const QImage image = ui::renderIcon(renderer, size);

        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(dir)) return fail(QStringLiteral("cannot create %1").arg(out.filePath(dir)));
        const QString file = out.filePath(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!image.save(file, "PNG")) return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}

#pragma once
// The program's pictures are SVG resources, ":/images/<name>.svg", drawn at
// their own size in pixels. The build renders each one once into
// ":/prerendered/<name>.img" (src/resources/prerender.cpp), and the window
// icon at its sizes into ":/icons/icon-<size>.img", so that a picture box on a
// screen of ordinary density only copies its pixels: no SVG is read or drawn
// while the program starts. The build checks that every one of them can be
// used in place (src/resources/picturecheck.cpp) and stops when one cannot;
// only a denser screen has the SVG drawn, at its resolution, by Qt's image
// reader and its SVG plugin, loaded then: the program links no SVG library
// (libQt6Svg is not mapped at start). The build's own rendering is
// ui/picturerender.h.
//
// What it gains, measured with bench/program/bench_program (21 runs, medians,
// on Xvfb, Debian 12, Qt 6.4.2): start-up to the main window's first paint
// 58 ms with the pre-rendered pixels against 66 ms with the pictures and the
// icon drawn from their SVGs, the minimal Qt window taking 47 ms (ratio 1.23
// against 1.39, where the aim is 1.3); 1.1 MiB less peak memory.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// The stored form of a pre-rendered picture: a small header and the pixels
// (premultiplied ARGB, as the screen's painter takes them).
QByteArray encodePicture(const QImage& image);

// The pre-rendered copy of the SVG resource `svg`, its pixels read in place
// from the program's resources; a null image when there is none.
QImage prerenderedPicture(const QString& svg);

// A picture stored in that form under the resource path `resource`.
QImage storedPicture(const QString& resource);

} // namespace ui

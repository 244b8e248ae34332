#pragma once
// The program's pictures drawn from their SVG sources: what the build renders once into the
// pre-rendered copies (ui/picture.h), for the build's tools and the tests. Not part of the
// program, which reads no SVG at start and links no SVG library.

#include <QImage>

class QSvgRenderer;

namespace ui {

// The picture at its own size on a transparent ground, drawn as a picture
// box draws it on the screen.
QImage renderPicture(QSvgRenderer& renderer);

// The picture fitted, proportions kept, in the middle of a transparent square
// of `size` pixels, antialiased: the program's icon at one of its sizes (the
// window icon and the icon theme's PNGs alike).
QImage renderIcon(QSvgRenderer& renderer, int size);

} // namespace ui

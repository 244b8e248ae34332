/*
 * Draws an SVG through a caller's renderer into a new premultiplied image, either at its default
 * size or fitted into a square.
 */
#include "ui/picturerender.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QImage renderPicture(QSvgRenderer& renderer) {
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the SVG need not cover them all.
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p, QRectF(QPointF(0, 0), renderer.defaultSize()));
    return image;
}

QImage renderIcon(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSizeF box = renderer.defaultSize();
    if (box.isEmpty()) box = QSizeF(size, size);
    // For size 64, a 200 x 100 drawing becomes 64 x 32 and is placed at (0, 16).
    box.scale(size, size, Qt::KeepAspectRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF((size - box.width()) / 2, (size - box.height()) / 2), box));
    }
    return image;
}

} // namespace ui

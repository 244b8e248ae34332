#include "ui/canvas.h"

#include <QPainter>

#include "ui/render.h"
#include "ui/twips.h"

namespace ui {

Canvas::Canvas(QWidget* parent) : QWidget(parent), m_background(Qt::white) {
    m_surface.setChangeHandler([this] { update(); });
}

void Canvas::setBackground(const QColor& c) {
    m_background = c;
    update();
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    // A window repaints what was drawn with persistent drawing on.
    ui::render(p, m_surface, QTransform::fromScale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel), Operations::Retained);
}

} // namespace ui

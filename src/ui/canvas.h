#pragma once
// A widget that shows a drawing surface behind its child controls: every
// paint repaints what the surface retains (what was drawn with persistent
// drawing on), at any pixel density.

#include <QWidget>

#include "ui/surface.h"

namespace ui {

class Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent = nullptr);
    Surface& surface() { return m_surface; }
    const Surface& surface() const { return m_surface; }
    void setBackground(const QColor& c);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Surface m_surface;
    QColor m_background;
};

} // namespace ui

#pragma once
// A top-level window of the program: its frame from a WindowSpec, its client
// area a Canvas (the drawing surface behind the controls), its controls built
// from a layout table whose rows bind them to the window's typed members (the
// one way the program reaches a control; tests find one by its object name),
// and its open step.

#include <span>

#include "ui/canvas.h"
#include "ui/layout.h"
#include "ui/navigator.h"

namespace ui {

class Form : public Canvas {
    Q_OBJECT
public:
    Form(const WindowSpec& frame, Navigator& navigator, QWidget* parent = nullptr);

    const WindowSpec& windowSpec() const { return m_spec; }
    QString name() const { return m_spec.name; }

    // The open step: runs once, when the window is created, before it is
    // first displayed. The default does nothing.
    virtual void open() {}

protected:
    Navigator& navigator() { return m_navigator; }
    void build(std::span<const ControlSpec> table);
    // Sets the keyboard focus order of the given controls, in this order.
    static void setTabOrder(std::initializer_list<QWidget*> order);

private:
    WindowSpec m_spec;
    Navigator& m_navigator;
};

} // namespace ui

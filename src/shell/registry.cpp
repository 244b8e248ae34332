#include "shell/registry.h"

namespace shell {

WindowRegistry::~WindowRegistry() {
    for (const QPointer<ui::Form>& w : std::as_const(m_open)) delete w.data();
}

void WindowRegistry::add(const QString& name, Factory factory) {
    m_factories.insert(name, std::move(factory));
}

void WindowRegistry::show(const QString& name) {
    ui::Form* w = window(name);
    if (!w) {
        const Factory factory = m_factories.value(name);
        if (!factory) return;
        w = factory(*this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        m_open.insert(name, w);
        connect(w, &QObject::destroyed, this, [this, name] {
            if (!m_open.value(name)) m_open.remove(name);
        });
        w->open();
        w->show();
    }
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
}

void WindowRegistry::endProgram() {
    for (const QPointer<ui::Form>& w : std::as_const(m_open))
        if (w) w->hide();
    emit programEnded();
}

ui::Form* WindowRegistry::window(const QString& name) const {
    return m_open.value(name).data();
}

QStringList WindowRegistry::openWindows() const {
    QStringList names;
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        if (it.value()) names.append(it.key());
    names.sort();
    return names;
}

} // namespace shell

/*
 * Builds windows by name from registered factories and keeps the open ones in one hash, which a
 * window leaves when it is destroyed.
 */
#include "shell/registry.h"

#include <utility>

namespace shell {

WindowRegistry::~WindowRegistry() {
    // The hash is emptied first, so the destroyed handlers that run during the deletion find
    // nothing to erase from the hash being walked.
    const QHash<QString, ui::Form*> open = std::exchange(m_open, {});
    qDeleteAll(open);
}

void WindowRegistry::add(const QString& name, Factory factory) { m_factories.insert(name, std::move(factory)); }

void WindowRegistry::show(const QString& name) {
    ui::Form* w = window(name);
    if (!w) {
        const Factory factory = m_factories.value(name);
        if (!factory) {
            // Only a programming error gets here (the windows ask for one
            // another through ui::window): say so instead of doing nothing.
            qWarning("No window is named \"%s\"", qUtf8Printable(name));
            return;
        }
        w = factory(*this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Entered before open(), so a show() of the same name from there finds this window instead
        // of building a second.
        m_open.insert(name, w);
        connect(w, &QObject::destroyed, this, [this, name, w] {
            const auto it = m_open.constFind(name);
            if (it != m_open.constEnd() && it.value() == w) m_open.erase(it);
        });
        w->open();
        w->show();
    }
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
}

void WindowRegistry::endProgram() {
    // Hiding does not trigger WA_DeleteOnClose, so no entry leaves the hash during the loop.
    for (ui::Form* w : std::as_const(m_open)) w->hide();
    emit programEnded();
}

ui::Form* WindowRegistry::window(const QString& name) const { return m_open.value(name); }

QStringList WindowRegistry::openWindows() const {
    QStringList names = m_open.keys();
    // QHash gives its keys in no fixed order.
    names.sort();
    return names;
}

} // namespace shell

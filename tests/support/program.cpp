/*
 * Starts the program's session and drives its windows by name for tests. Lookups go through the
 * registry, and a window or control not found is noted rather than failing at once.
 */
#include "program.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ui/windownames.h"

namespace testing {

Program::Program(shell::StartOptions options)
    : m_session(shell::start(std::move(options))), session(*m_session), registry(m_session->registry()) {}

Program::~Program() = default;

ui::Form* Program::show(const QString& window) {
    registry.show(window);
    ui::Form* w = registry.window(window);
    if (!w) note(QStringLiteral("no window %1").arg(window));
    return w;
}

// True means the button was found, not that the click had an effect: a disabled button gives true
// as well.
bool Program::click(const QString& window, const QString& button) {
    auto* b = control<QPushButton>(window, button);
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    return b;
}

bool Program::setText(const QString& window, const QString& box, const QString& text) {
    QLineEdit* b = this->box(window, box);
    if (b) b->setText(text);
    return b;
}

QString Program::text(const QString& window, const QString& box) const {
    const QLineEdit* b = this->box(window, box);
    return b ? b->text() : QString();
}

void Program::closeByTitleBar(const QString& window) {
    QPointer<ui::Form> w = registry.window(window);
    if (!w) return;
    w->close();
    // Deletions asked for with deleteLater() would otherwise wait for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList Program::newMessages() {
    const QStringList& all = m_messages.messages();
    // With five messages and three seen, this takes the last two.
    const QStringList fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

} // namespace testing

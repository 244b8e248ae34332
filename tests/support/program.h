#pragma once
// The program's windows as main() makes them (shell::start()): a registry
// holding the program's eleven windows, the main window shown, the files
// asked for imported, every message box recorded instead of shown. Windows
// are found by name and driven through their controls by object name.
//
// The helpers return what they found; checking it is the test's part. A
// window or control that a helper cannot find is a test's mistake or a
// renamed control: it is noted, and missing() tells the test.

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <memory>

#include "shell/registry.h"
#include "shell/startup.h"
#include "ui/message.h"

namespace testing {

class Program {
public:
    // Started as main() starts it, with the files to import and the
    // listener for later launches that `options` gives (none by default).
    explicit Program(shell::StartOptions options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The window, shown (and created on its first showing) as the program
    // shows it; null when the program has no such window.
    ui::Form* show(const QString& window);
    // The window if it exists now; null otherwise.
    ui::Form* window(const QString& window) const { return registry.window(window); }

    // The control of an existing window; null (and noted) when there is none.
    template <class T> T* control(const QString& window, const QString& name) const {
        ui::Form* w = registry.window(window);
        T* c = w ? w->findChild<T*>(name) : nullptr;
        if (!c) note(QStringLiteral("no control %1 on %2").arg(name, window));
        return c;
    }
    QLineEdit* box(const QString& window, const QString& name) const { return control<QLineEdit>(window, name); }

    // A mouse click on a button; false when there is no such button.
    bool click(const QString& window, const QString& button);
    // Puts a text into a text box; false when there is no such box.
    bool setText(const QString& window, const QString& box, const QString& text);
    QString text(const QString& window, const QString& box) const;

    // The user closes the window through its title bar.
    void closeByTitleBar(const QString& window);

    // Every message shown so far, and those shown since the last call.
    const QStringList& messages() const { return m_messages.messages(); }
    QStringList newMessages();

    // What helpers looked for and did not find, one entry per miss; empty
    // when everything was there.
    QString missing() const { return m_missing.join(QStringLiteral("; ")); }
    void note(const QString& miss) const { m_missing.append(miss); }

private:
    ui::MessageRecorder m_messages; // outlives the windows
    std::unique_ptr<shell::Session> m_session;

public:
    shell::Session& session;
    shell::WindowRegistry& registry;

private:
    qsizetype m_seen = 0;
    mutable QStringList m_missing;
};

} // namespace testing

#pragma once
// The window registry: every window by name, created on its first showing,
// brought to the front afterwards, forgotten when the user closes it through
// its title bar (the next showing creates it anew).

#include <QHash>
#include <QObject>
#include <functional>

#include "ui/form.h"
#include "ui/navigator.h"

namespace shell {

class WindowRegistry : public QObject, public ui::Navigator {
    Q_OBJECT
public:
    using Factory = std::function<ui::Form*(ui::Navigator&)>;

    WindowRegistry() = default;
    ~WindowRegistry() override;

    void add(const QString& name, Factory factory);

    void show(const QString& name) override;
    void endProgram() override;

    // The open window of that name, or nullptr when it does not exist.
    ui::Form* window(const QString& name) const;
    QStringList openWindows() const;

signals:
    // Emitted once the door was used: the program must end now.
    void programEnded();

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, ui::Form*> m_open; // forgotten as each is destroyed
};

// Registers the program's eleven windows.
void registerProgramWindows(WindowRegistry& registry);

} // namespace shell

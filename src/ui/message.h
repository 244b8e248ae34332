#pragma once
// The program's message box: the text, one OK button, titled "Abissol Book",
// modal. Tests record the messages instead of blocking on them.

#include <QString>
#include <QStringList>

class QFont;
class QMessageBox;
class QWidget;

namespace ui {

inline const QString ProgramName = QStringLiteral("Abissol Book");

void showMessage(QWidget* parent, const QString& text);

// The least width of a message box in `font`: room for the title "Abissol
// Book" in a window manager's bold title face beside the title bar's icon and
// buttons.
int messageBoxMinimumWidth(const QFont& font);
// Makes a message box made with the program's title at least that wide.
void prepareMessageBox(QMessageBox& box);

// While one exists, showMessage() appends to it instead of opening a box.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const QStringList& messages() const { return m_messages; }
    QString last() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    void clear() { m_messages.clear(); }

private:
    friend void showMessage(QWidget*, const QString&);
    QStringList m_messages;
    MessageRecorder* m_previous;
};

} // namespace ui

#include "ui/message.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "ui/palette.h"

namespace ui {

namespace {
MessageRecorder* g_recorder = nullptr;
}

MessageRecorder::MessageRecorder() : m_previous(g_recorder) { g_recorder = this; }
MessageRecorder::~MessageRecorder() { g_recorder = m_previous; }

int messageBoxMinimumWidth(const QFont& font) {
    // Window managers draw titles in a bold face about the size of the
    // desktop's own; beside the title their bars hold the window's icon and
    // up to three buttons, each about a title bar high (two lines of text).
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics title(bold);
    return title.horizontalAdvance(ProgramName) + 4 * 2 * title.height();
}

void prepareMessageBox(QMessageBox& box) {
    // A message box is as wide as its text and button need; a short text
    // would leave too little of the title bar for the program's name, which
    // a window manager then cuts ("A...ok"). A spacer across the box's grid
    // keeps it wide enough; the box still grows for a longer text.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(messageBoxMinimumWidth(box.font()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void showMessage(QWidget* parent, const QString& text) {
    if (g_recorder) {
        g_recorder->m_messages.append(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ProgramName, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // In the windows' colours, whatever the desktop's theme.
    box.setPalette(programPalette());
    prepareMessageBox(box);
    box.exec();
}

} // namespace ui

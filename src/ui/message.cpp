#include "ui/message.h"

#include <QMessageBox>

namespace ui {

namespace {
MessageRecorder* g_recorder = nullptr;
}

MessageRecorder::MessageRecorder() : m_previous(g_recorder) { g_recorder = this; }
MessageRecorder::~MessageRecorder() { g_recorder = m_previous; }

void showMessage(QWidget* parent, const QString& text) {
    if (g_recorder) {
        g_recorder->m_messages.append(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ProgramName, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace ui

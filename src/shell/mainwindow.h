#pragma once
// Form1, the main window: the toolbar of icon pictures leading to the other
// windows, four placeholder buttons, the banner, the bottom strip and the
// chart of the sample profile.

#include <QList>
#include <vector>

#include "ui/form.h"

class QLabel;
class QPushButton;
namespace ui {
class PictureBox;
}

namespace shell {

class MainWindow : public ui::Form {
    Q_OBJECT
public:
    explicit MainWindow(ui::Navigator& navigator);
    // Draws the chart with the sample profile.
    void open() override;

private:
    std::vector<ui::ControlSpec> layout();

    ui::PictureBox *Picture1 = nullptr, *Picture2 = nullptr, *Picture3 = nullptr, *Picture4 = nullptr;
    ui::PictureBox *Picture5 = nullptr, *Picture6 = nullptr, *Picture7 = nullptr, *Picture8 = nullptr;
    QLabel* Label1 = nullptr; // the word row under the pictures
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr;
};

ui::Form* createMainWindow(ui::Navigator& navigator);

// Spaces the words of the label's caption, by a letter spacing and a word
// spacing of the font the label resolves, so that the middle of each stands
// as near as they allow to the given middles (pixels of the label's parent):
// the first word to the first middle, and so on. The caption's text is kept.
void spaceWordsUnder(QLabel* label, const QList<qreal>& middles);

// Where the sample profile is read from: "napoli.num" of the working
// directory, or, when the folder has none, the copy installed with the
// program: first the one beside the program's own folder (bin/../share/...,
// whatever the prefix), then one in the desktop's data folders.
QString sampleProfilePath();
// The same, for a program installed in programDir.
QString sampleProfilePath(const QString& programDir);

} // namespace shell

#pragma once
// Form7, the dive viewer: the list of recorded dives (the "*.dat" files of the
// working directory), the eleven boxes a loaded dive's texts go into, its
// profile drawn on the chart, and the buttons that load, delete, lead to
// printing and back to the main window. It draws in its own scale of
// 9615 x 6405 units over its client area.

#include <array>
#include <vector>

#include "logbook/divefiles.h"
#include "ui/form.h"

class QLineEdit;
class QPushButton;

namespace logbook {
class Failure;
}
namespace ui {
class ChartArea;
class FileListBox;
} // namespace ui

namespace windows {

class DiveViewerWindow : public ui::Form {
    Q_OBJECT
public:
    explicit DiveViewerWindow(ui::Navigator& navigator);

    // The empty chart, and the list filled from the directory.
    void open() override;

    // " &Carica": the selected dive's texts into the boxes, its profile on a
    // freshly drawn chart, then "filstamp" names it for printing.
    void loadDive();
    // "&Elimina": deletes the selected dive's two files and refreshes the list.
    void deleteDive();

private:
    std::vector<ui::ControlSpec> layout();
    void drawEmptyChart();

    // The boxes locin ... conin, in file order (logbook::DiveField).
    std::array<QLineEdit*, logbook::DiveFieldCount> m_fields{};
    ui::FileListBox* nomefile = nullptr;
    QPushButton* Command1 = nullptr;  // "&Exit"
    QPushButton* Command2 = nullptr;  // " &Carica"
    QPushButton* Command3 = nullptr;  // "&Stampa"
    QPushButton* Command4 = nullptr;  // "&Elimina"
    ui::ChartArea* m_chart = nullptr; // the chart, described for a screen reader
};

ui::Form* createDiveViewerWindow(ui::Navigator& navigator);

} // namespace windows

#pragma once
// Form11, the analysis window: over every recorded dive profile, a horizontal
// bar chart of the minutes spent in each of the eleven depth bands, the air
// those minutes use, the total hours under water and the number of dives. It
// draws in its own scale of 9615 x 6405 units over its client area.

#include <array>
#include <vector>

#include "analysis/depthbands.h"
#include "ui/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class ChartArea;
class FileListBox;
class PictureBox;
} // namespace ui

namespace windows {

class AnalysisWindow : public ui::Form {
    Q_OBJECT
public:
    explicit AnalysisWindow(ui::Navigator& navigator);

    // The empty bar chart.
    void open() override;

    // "&Analizza": lists the profile files afresh, runs the depth-band pass
    // over them, then draws the bars and fills the table. With no profile file
    // at all it only says so and leaves the window as it was.
    void analyse();

    // The message shown when there is nothing to analyse.
    static const QString NothingToAnalyse;

    // What the bars of a run show, said for a screen reader: "0-10 metri: 6 minuti; 10-15
    // metri: 45 minuti; ... 55-60 metri: 0 minuti."
    static QString spokenBands(const analysis::BandMinutes& result);

private:
    std::vector<ui::ControlSpec> layout();
    void drawEmptyChart();
    void drawGrid();
    void drawFrame();
    void drawBars(const analysis::BandMinutes& result);
    void fillTable(const analysis::BandMinutes& result);

    QLabel* aaa = nullptr;                           // number of dives
    QLabel* j2 = nullptr;                            // "  Immersioni effettuate"
    std::array<QLabel*, analysis::BandCount> aria{}; // aria1 ... aria11: litres of each band
    QLabel* totair = nullptr;                        // total litres
    QLabel* totimm = nullptr;                        // total hours
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr; // "&Exit"
    QPushButton* Command2 = nullptr; // "&Analizza"
    ui::FileListBox* File1 = nullptr;
    ui::PictureBox* Picture1 = nullptr;
    ui::PictureBox* Picture2 = nullptr;
    ui::PictureBox* Picture3 = nullptr;
    ui::ChartArea* m_chart = nullptr; // the bar chart, described for a screen reader
};

ui::Form* createAnalysisWindow(ui::Navigator& navigator);

} // namespace windows

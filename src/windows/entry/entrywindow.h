#pragma once
// Form6, the dive entry window: eleven descriptive boxes, the profile grid of
// thirty depth cells mt(0) ... mt(29) (one every three minutes up to minute
// 90), the dive name and the buttons that save, clear, open the help and
// lead back to the main window.

#include <array>
#include <vector>

#include "logbook/divefiles.h"
#include "ui/form.h"

class QLineEdit;
class QPushButton;

namespace logbook {
class Failure;
}

namespace windows {

class DiveEntryWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr int CellCount = logbook::ProfileCellCount;

    explicit DiveEntryWindow(ui::Navigator& navigator);

    // Only puts the text cursor at the top-left corner: the boxes start empty
    // and nothing is drawn.
    void open() override;

    // " &Salva": writes the dive name + ".dat" (the eleven texts) and the
    // dive name + ".grf" (the thirty cells); a failure shows its message.
    void save();
    // "&Pulisci": empties all 42 boxes, the name included.
    void clearAll();

    // The eleven descriptive texts in file order, and the thirty cells as
    // they are written to the profile file.
    QStringList fieldTexts() const;
    QStringList profileTexts() const;

    // The message shown for a failed save of `diveName` (windows::failureMessage(), told
    // which text cannot be stored); `replacing` when a dive of that name was there before,
    // which the failed save has left as it was.
    static QString failureMessage(const logbook::Failure& failure, const QString& diveName, bool replacing = false);

private:
    // The descriptive boxes locim ... consim, in file order (logbook::DiveField).
    std::array<QLineEdit*, logbook::DiveFieldCount> m_fields{};
    // The profile cells: mt[k] holds the depth at minute 3 (k + 1).
    std::array<QLineEdit*, CellCount> mt{};
    QLineEdit* nomefile = nullptr;
    QPushButton* Command1 = nullptr; // "&Exit"
    QPushButton* Command2 = nullptr; // " &Salva"
    QPushButton* Command3 = nullptr; // "Help"
    QPushButton* Command4 = nullptr; // "&Pulisci"

    std::vector<ui::ControlSpec> layout();
};

// A profile cell as it is saved: a depth written with one decimal comma
// ("12,5", " -3,0 ") gets a decimal point, so that it reads back as one
// depth; every other text is saved as typed.
QString depthForSaving(const QString& cell);

ui::Form* createDiveEntryWindow(ui::Navigator& navigator);

} // namespace windows

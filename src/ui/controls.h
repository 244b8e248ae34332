#pragma once
// The small controls that Qt does not have as such: picture boxes that show a
// bitmap and react to a click, filled rectangles and lines used as decoration,
// and a one-row list of the working directory's files that match a pattern.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QValidator>
#include <QWidget>

namespace ui {

// A picture box. One that reacts to a click (something is connected to
// clicked()) is a button to the keyboard and to a screen reader too: with the
// focus it shows a dotted focus mark inside its frame, where a button of its
// size shows one (from the moment its window appears, active or not), and
// Space, Return and Enter press it as a click does; a
// screen reader sees a button with a press action. One that does not react is
// an image to a screen reader.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    // `image` is a resource path of an SVG drawn at its own size in pixels
    // from the top-left corner, cut at the box's edges (its pre-rendered copy
    // on a screen of ordinary density, ui/picture.h; on a denser one the SVG
    // read at that density by Qt's image reader).
    PictureBox(const QString& image, bool border, QWidget* parent = nullptr);
    QString image() const { return m_image; }
    bool reactsToClick() const;
    // Whether it shows its focus mark: it has the keyboard focus, or will
    // have it once its window is active.
    bool showsFocusMark() const;
    // Where the focus mark stands, in the box's pixels.
    QRect focusMarkRect() const;
signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    QString m_image;
    bool m_border;
    bool m_spaceDown = false; // Space presses on its release, as on a button
    QImage m_prerendered;
    QImage m_dense; // the SVG at a denser screen's resolution, read on first need only
};

// A push button that Return and Enter press when it has the focus, as Space
// does, without being a dialog's default button (which would paint a frame
// of its own). No Q_OBJECT: to the windows it is a QPushButton like any other.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A label with plain text, top-aligned, and an optional single black border
// whatever its text colour.
class CaptionLabel : public QLabel {
public:
    CaptionLabel(const QString& caption, bool border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_border;
};

class ShapeBox : public QWidget {
public:
    // A filled rectangle; `outline` may be invalid for none.
    ShapeBox(const QColor& fill, const QColor& outline, int outlineWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill, m_outline;
    int m_outlineWidth;
};

class LineShape : public QWidget {
public:
    // A straight line between two points given in the parent's pixels.
    LineShape(QPoint from, QPoint to, const QColor& color, QWidget* parent = nullptr);
    QLine line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLine m_line; // in the parent's coordinates
    QColor m_color;
};

// A scroll bar that draws the arrows of its two buttons itself: the style
// draws none on buttons as small as those of a one-row list.
class ArrowScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    // The two arrow buttons, in the bar's pixels: the one towards the minimum first.
    QRect lineButton(bool towardsMinimum) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FileNames;

// A list of the working directory's files that match a pattern, one name a row. The names
// are held in a model of uniform rows: a logbook of 50,000 dives makes no item per name.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(const QString& pattern, QWidget* parent = nullptr);
    QString pattern() const { return m_pattern; }
    // Reads the names of the working directory's files that match the
    // pattern, shown from the first, none selected.
    void refresh();
    int count() const;
    int selectedIndex() const;
    QString selectedName() const; // empty when nothing is selected
    QStringList names() const;
    // Makes row the current and only selected one, as a click on it does; -1 selects none.
    void setCurrentRow(int row);
    int currentRow() const; // -1 when there is none

protected:
    // With the focus the list shows its first name as the current one (and a screen reader
    // reads it) though nothing is selected yet: Down, Up or Space then picks that name rather
    // than moving past it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_pattern;
    FileNames* m_names;
};

// A text box: its palette's Base and Text inside a one-pixel sunken edge
// (dark grey above and left, white below and right) and no padding, so a
// short depth fits the narrow cells as it does on the classic dialog. The
// edge is drawn here rather than by a style sheet, which would give every box
// a style object of its own. No Q_OBJECT: to the windows and their lookups by
// class the box is a QLineEdit like any other.
class TextBox : public QLineEdit {
public:
    explicit TextBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Puts a text into a box shown from its beginning, whatever its length (a
// QLineEdit otherwise leaves the cursor, and the view, at the text's end).
void showText(QLineEdit* box, const QString& text);

// Keeps a text box's text on one line, as the logbook files need it: CR, LF, NUL and byte 26
// (which old readers take for the end of the data) become a space as they are typed or
// pasted, so the box shows what will be stored. Every text box of the program has one.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace ui

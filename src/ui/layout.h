#pragma once
// Windows are described as data: the frame of the window and a table of its
// controls (kind, name, caption, rectangle in twips, colours, style). One
// builder turns a table into widgets; window classes hold only handlers.

#include <QColor>
#include <QFont>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <typeinfo>

class QWidget;

namespace ui {

enum class ControlKind {
    Label,     // QLabel, plain text, top-aligned
    TextBox,   // QLineEdit
    Button,    // QPushButton; "&" marks the access key
    Option,    // QRadioButton; the options of one frame form one group
    Frame,     // QGroupBox, with or without caption; holds options and labels
    Picture,   // PictureBox showing `image`
    Shape,     // ShapeBox: a filled rectangle in `back`, outlined in `fore` if valid
    Line,      // LineShape from line.p1() to line.p2() in `fore`
    FileList,  // FileListBox of the working directory's files matching `pattern`
};

enum ControlFlag : unsigned {
    NoFlags = 0,
    Border = 1u << 0,       // single-line border
    AlignCenter = 1u << 1,
    AlignRight = 1u << 2,
    Hidden = 1u << 3,
};

struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    QString name = {};        // objectName; for a control array "mt(0)" ... "mt(29)"
    QString caption = {};     // caption or text
    QRect rect = {};          // left, top, width, height in twips (in the frame when `parent` is set)
    QColor back = {};         // background; invalid: the control's default
    QColor fore = {};         // text colour (or line colour); invalid: default
    unsigned flags = NoFlags;
    QString parent = {};      // name of the Frame or Picture the control lies in
    QString image = {};       // Picture: resource path of its SVG
    QString pattern = {};     // FileList: the names it lists ("*.dat")
    QLine line = {};          // Line: end points in twips
    int outlineWidth = 1;     // Shape: outline width in pixels when `fore` is valid
    // Label: the controls of the table that its caption names (set by naming()).
    QStringList names = {};
    // What a screen reader calls the control where no label names it (set by spoken()).
    QString spokenName = {};
    // Receives the widget once it is built (set by to()).
    std::function<void(QWidget*)> bind = {};

    // A label that names controls: its caption, without the spaces that place
    // it, is their accessible name, and it is linked to them as their label.
    // A control that several labels name is named by their captions in
    // reading order (row by row, each row left to right): "Min. 3 mt".
    ControlSpec naming(QStringList controls) && {
        names = std::move(controls);
        return std::move(*this);
    }
    // The accessible name of a control that no label names: a picture by the
    // word under it, a button without a caption by what it stands for.
    ControlSpec spoken(QString name) && {
        spokenName = std::move(name);
        return std::move(*this);
    }

    // Binds the built widget to `member`, a pointer of the class the row's
    // kind builds (QLineEdit* for a TextBox, QPushButton* for a Button ...).
    // A member of another class is a programming error: the build stops.
    template <class W>
    ControlSpec to(W*& member) && {
        bind = [&member](QWidget* built) {
            member = dynamic_cast<W*>(built);
            if (!member) boundToWrongClass(built, typeid(W).name());
        };
        return std::move(*this);
    }

    [[noreturn]] static void boundToWrongClass(QWidget* built, const char* wanted);
};

// The rows of layout tables, one factory a kind. Names and captions as the
// window shows them; rectangles in twips.
ControlSpec label(const QString& name, const QString& caption, QRect rect, const QColor& back = {},
                  unsigned flags = NoFlags, const QColor& fore = {});
ControlSpec textBox(const QString& name, QRect rect, const QColor& back = {}, const QString& text = {});
ControlSpec button(const QString& name, const QString& caption, QRect rect, const QColor& back = {});
ControlSpec frame(const QString& name, const QString& caption, QRect rect, const QColor& back = {});
// An option button in the frame `parent`; the options of one frame are one group.
ControlSpec option(const QString& name, const QString& caption, QRect rect, const QString& parent,
                   const QColor& back = {});
ControlSpec picture(const QString& name, QRect rect, const QString& image, unsigned flags = NoFlags);
ControlSpec shape(const QString& name, QRect rect, const QColor& fill, const QColor& outline = {},
                  int outlineWidth = 1);
// A line in the window or, with `parent`, in that picture's coordinates.
ControlSpec line(const QString& name, QLine line, const QColor& color, const QString& parent = {});
ControlSpec fileList(const QString& name, const QString& pattern, QRect rect, const QColor& fore = {},
                     unsigned flags = NoFlags);

enum class BorderStyle { Sizable, FixedSingle, FixedDouble };

struct WindowSpec {
    QString name;         // one of ui::window
    QString title;        // may be empty
    QSize client;         // twips
    QPoint place;         // screen position of the client area's top-left corner, twips
    BorderStyle border = BorderStyle::Sizable;
    QColor background;
    // What a screen reader calls a window whose title bar stays blank.
    QString accessibleName = {};
};

// Creates the controls of `table` as children of `window` (or of the frame a
// row names), in table order, hands each to its row's binding and gives the
// controls their accessible names (naming(), spoken()).
void buildControls(QWidget* window, std::span<const ControlSpec> table);

// The default window font: a small sans face at the size of a classic
// 8-point dialog font.
QFont dialogFont();

} // namespace ui

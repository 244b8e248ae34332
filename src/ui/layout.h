#pragma once
// Windows are described as data: the frame of the window and a table of its
// controls (kind, name, caption, rectangle in twips, colours, style). One
// builder turns a table into widgets; window classes hold only handlers, and
// reach their controls through the members the rows bind them to (to()),
// which the compiler checks against the class each kind of row builds.

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLine>
#include <QPoint>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <type_traits>

#include "ui/controls.h"

namespace ui {

enum class ControlKind {
    Label,    // QLabel, plain text, top-aligned
    TextBox,  // QLineEdit
    Button,   // QPushButton; "&" marks the access key
    Option,   // QRadioButton; the options of one frame form one group
    Frame,    // QGroupBox, with or without caption; holds options and labels
    Picture,  // PictureBox showing `image`
    Shape,    // ShapeBox: a filled rectangle in `back`, outlined in `fore` if valid
    Line,     // LineShape from line.p1() to line.p2() in `fore`
    FileList, // FileListBox of the working directory's files matching `pattern`
};

// The class of the control that each kind of row builds.
template <ControlKind K> struct ControlClass;
template <> struct ControlClass<ControlKind::Label> { using type = CaptionLabel; };
template <> struct ControlClass<ControlKind::TextBox> { using type = TextBox; };
template <> struct ControlClass<ControlKind::Button> { using type = PushButton; };
template <> struct ControlClass<ControlKind::Option> { using type = QRadioButton; };
template <> struct ControlClass<ControlKind::Frame> { using type = QGroupBox; };
template <> struct ControlClass<ControlKind::Picture> { using type = PictureBox; };
template <> struct ControlClass<ControlKind::Shape> { using type = ShapeBox; };
template <> struct ControlClass<ControlKind::Line> { using type = LineShape; };
template <> struct ControlClass<ControlKind::FileList> { using type = FileListBox; };
template <ControlKind K> using Control = typename ControlClass<K>::type;

enum ControlFlag : unsigned {
    NoFlags = 0,
    Border = 1u << 0, // single-line border
    AlignCenter = 1u << 1,
    AlignRight = 1u << 2,
    Hidden = 1u << 3,
};

struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    QString name = {};    // objectName; for a control array "mt(0)" ... "mt(29)"
    QString caption = {}; // caption or text
    QRect rect = {};      // left, top, width, height in twips (in the frame when `parent` is set)
    QColor back = {};     // background; invalid: the control's default
    QColor fore = {};     // text colour (or line colour); invalid: default
    unsigned flags = NoFlags;
    QString parent = {};  // name of the Frame or Picture the control lies in
    QString image = {};   // Picture: resource path of its SVG
    QString pattern = {}; // FileList: the names it lists ("*.dat")
    QLine line = {};      // Line: end points in twips
    int outlineWidth = 1; // Shape: outline width in pixels when `fore` is valid
    // Label: the controls of the table that its caption names (set by naming()).
    QStringList names = {};
    // What a screen reader calls the control where no label names it (set by spoken()).
    QString spokenName = {};
    // Receives the widget once it is built (set by Row::to()).
    std::function<void(QWidget*)> bind = {};
};

// A row of a layout table whose kind K builds a Control<K>, as the factories
// below give it; it becomes the table's ControlSpec.
template <ControlKind K> class Row {
public:
    using Widget = Control<K>;

    explicit Row(ControlSpec control) : m_spec(std::move(control)) { m_spec.kind = K; }

    // Binds the control the row builds to `member`, a pointer of its class
    // or of a class it derives from (a text box to a QLineEdit*, a button to
    // a QPushButton*). A member of another class does not compile. `member`
    // is written when the table is built: it must not move until then (a
    // member of the window, or of an array that is one).
    template <class Member> Row to(Member*& member) && {
        static_assert(std::is_base_of_v<Member, Widget>,
                      "a row binds its control to a pointer of the class its kind builds, or of a base of it");
        m_spec.bind = [&member](QWidget* built) { member = static_cast<Widget*>(built); };
        return std::move(*this);
    }

    // A label that names controls: its caption, without the spaces that place
    // it, is their accessible name, and it is linked to them as their label.
    // A control that several labels name is named by their captions in
    // reading order (row by row, each row left to right): "Min. 3 mt".
    Row naming(QStringList controls) && requires(K == ControlKind::Label) {
        m_spec.names = std::move(controls);
        return std::move(*this);
    }
    // The accessible name of a control that no label names: a picture by the
    // word under it, a button without a caption by what it stands for.
    Row spoken(QString name) && {
        m_spec.spokenName = std::move(name);
        return std::move(*this);
    }
    // The control lies in the frame or picture `parent` (built before it).
    Row in(QString parent) && {
        m_spec.parent = std::move(parent);
        return std::move(*this);
    }

    operator ControlSpec() && { return std::move(m_spec); }

private:
    ControlSpec m_spec;
};

using LabelRow = Row<ControlKind::Label>;
using TextBoxRow = Row<ControlKind::TextBox>;
using ButtonRow = Row<ControlKind::Button>;
using OptionRow = Row<ControlKind::Option>;
using FrameRow = Row<ControlKind::Frame>;
using PictureRow = Row<ControlKind::Picture>;
using ShapeRow = Row<ControlKind::Shape>;
using LineRow = Row<ControlKind::Line>;
using FileListRow = Row<ControlKind::FileList>;

// The rows of layout tables, one factory a kind. Names and captions as the
// window shows them; rectangles in twips.
LabelRow label(const QString& name, const QString& caption, QRect rect, const QColor& back = {},
               unsigned flags = NoFlags, const QColor& fore = {});
TextBoxRow textBox(const QString& name, QRect rect, const QColor& back = {}, const QString& text = {});
ButtonRow button(const QString& name, const QString& caption, QRect rect, const QColor& back = {});
FrameRow frame(const QString& name, const QString& caption, QRect rect, const QColor& back = {});
// An option button in the frame `parent`; the options of one frame are one group.
OptionRow option(const QString& name, const QString& caption, QRect rect, const QString& parent,
                 const QColor& back = {});
PictureRow picture(const QString& name, QRect rect, const QString& image, unsigned flags = NoFlags);
ShapeRow shape(const QString& name, QRect rect, const QColor& fill, const QColor& outline = {}, int outlineWidth = 1);
// A line in the window or, with `parent`, in that picture's coordinates.
LineRow line(const QString& name, QLine line, const QColor& color, const QString& parent = {});
FileListRow fileList(const QString& name, const QString& pattern, QRect rect, const QColor& fore = {},
                     unsigned flags = NoFlags);

enum class BorderStyle { Sizable, FixedSingle, FixedDouble };

struct WindowSpec {
    QString name;  // one of ui::window
    QString title; // may be empty
    QSize client;  // twips
    QPoint place;  // screen position of the client area's top-left corner, twips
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

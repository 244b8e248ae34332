#include "ui/controls.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <algorithm>

#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "ui/picture.h"

namespace ui {

namespace {

// Return, or Enter on the keypad, with no other modifier.
bool isReturn(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
           (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isSpace(const QKeyEvent* e) { return e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier; }

} // namespace

PictureBox::PictureBox(const QString& image, bool border, QWidget* parent)
    : QWidget(parent), m_image(image), m_border(border), m_prerendered(prerenderedPicture(image)) {
    // The build renders and checks every picture of the program
    // (src/resources): one without its copy is not one of them.
    if (!image.isEmpty() && m_prerendered.isNull())
        qFatal("Picture \"%s\" has no pre-rendered copy; list it in ABISSOL_PICTURES (src/resources)",
               qUtf8Printable(image));
}

bool PictureBox::reactsToClick() const {
    static const QMetaMethod clickedSignal = QMetaMethod::fromSignal(&PictureBox::clicked);
    return isSignalConnected(clickedSignal);
}

bool PictureBox::showsFocusMark() const {
    // The picture that takes the keys when its window is active, also while the window is not
    // yet or no longer active: from the moment the window appears, a keyboard user sees where
    // the keys will go.
    const QWidget* w = window();
    return reactsToClick() && (hasFocus() || (w && w->focusWidget() == this && !w->isActiveWindow()));
}

QRect PictureBox::focusMarkRect() const {
    QStyleOptionButton button;
    button.initFrom(this);
    return style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int inset = m_border ? 1 : 0;
    if (!m_image.isEmpty()) {
        p.save();
        p.setClipRect(rect().adjusted(inset, inset, -inset, -inset));
        // The pre-rendered pixels serve a screen of ordinary density; a denser
        // one has the SVG drawn at its resolution.
        const qreal ratio = p.device()->devicePixelRatioF();
        if (ratio == 1.0) {
            p.drawImage(QPointF(inset, inset), m_prerendered);
        } else {
            if (m_dense.isNull() || m_dense.devicePixelRatio() != ratio) {
                // The SVG plugin of Qt's image reader is loaded here, on first need.
                QImageReader reader(m_image);
                reader.setScaledSize((QSizeF(m_prerendered.size()) * ratio).toSize());
                m_dense = reader.read();
                m_dense.setDevicePixelRatio(ratio);
            }
            if (!m_dense.isNull())
                p.drawImage(QPointF(inset, inset), m_dense);
            else // no SVG plugin: the ordinary screen's pixels, scaled
                p.drawImage(QRectF(QPointF(inset, inset), QSizeF(m_prerendered.size())), m_prerendered);
        }
        p.restore();
    }
    if (m_border) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (showsFocusMark()) {
        // The classic focus mark: every other pixel of the rectangle's edge
        // inverted, so that it shows on any picture.
        const QRect r = focusMarkRect();
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        const QColor invert(Qt::white);
        for (int x = r.left(); x <= r.right(); ++x) {
            if ((x - r.left()) % 2 == 0) p.fillRect(x, r.top(), 1, 1, invert);
            if ((x - r.left() + r.height() - 1) % 2 == 0 && r.height() > 1) p.fillRect(x, r.bottom(), 1, 1, invert);
        }
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            if ((y - r.top()) % 2 == 0) p.fillRect(r.left(), y, 1, 1, invert);
            if ((y - r.top() + r.width() - 1) % 2 == 0 && r.width() > 1) p.fillRect(r.right(), y, 1, 1, invert);
        }
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void PictureBox::keyPressEvent(QKeyEvent* e) {
    if (!reactsToClick() || !(isReturn(e) || isSpace(e))) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    if (e->isAutoRepeat()) return;
    if (isSpace(e))
        m_spaceDown = true;
    else
        emit clicked();
}

void PictureBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && m_spaceDown && !e->isAutoRepeat()) {
        m_spaceDown = false;
        e->accept();
        emit clicked();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void PictureBox::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void PictureBox::focusOutEvent(QFocusEvent* e) {
    m_spaceDown = false;
    QWidget::focusOutEvent(e);
    update();
}

void PushButton::keyPressEvent(QKeyEvent* e) {
    if (!isReturn(e)) {
        QPushButton::keyPressEvent(e);
        return;
    }
    e->accept();
    if (!e->isAutoRepeat()) click();
}

CaptionLabel::CaptionLabel(const QString& caption, bool border, QWidget* parent)
    : QLabel(caption, parent), m_border(border) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setIndent(1);
    if (border) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
}

void CaptionLabel::paintEvent(QPaintEvent* e) {
    QLabel::paintEvent(e);
    if (!m_border) return;
    // The frame is drawn in the text colour; the border itself stays black.
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

ShapeBox::ShapeBox(const QColor& fill, const QColor& outline, int outlineWidth, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_outline(outline), m_outlineWidth(outlineWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_fill);
    if (m_outline.isValid() && m_outlineWidth > 0) {
        QPen pen(m_outline);
        pen.setWidth(m_outlineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        const int half = m_outlineWidth / 2;
        p.drawRect(rect().adjusted(half, half, -half - 1 + (m_outlineWidth % 2 ? 0 : 1),
                                   -half - 1 + (m_outlineWidth % 2 ? 0 : 1)));
    }
}

LineShape::LineShape(QPoint from, QPoint to, const QColor& color, QWidget* parent)
    : QWidget(parent), m_line(from, to), m_color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect box = QRect(from, to).normalized().adjusted(0, 0, 1, 1);
    setGeometry(box);
}

void LineShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_color);
    p.drawLine(m_line.translated(-pos()));
}

namespace {

// A row exactly one line of text high (ascent and descent), with no margin
// above or below it: the list is a single row of 15 pixels, and a taller row
// would be cut at its bottom, taking an underscore and the tails of g, p, y.
class OneLineRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(option.fontMetrics.height());
        return s;
    }
};

} // namespace

QRect ArrowScrollBar::lineButton(bool towardsMinimum) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                   towardsMinimum ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, this);
}

void ArrowScrollBar::paintEvent(QPaintEvent* event) {
    {
        // The style leaves unpainted what lies between the buttons of a bar too short for a
        // slider (the one-row list's bar has a pixel there): the bar's ground shows instead.
        QPainter ground(this);
        ground.fillRect(event->rect(), palette().color(QPalette::Window));
    }
    QScrollBar::paintEvent(event);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QPainter p(this);
    const bool vertical = orientation() == Qt::Vertical;
    for (const bool towardsMinimum : {true, false}) {
        const QStyle::SubControl part = towardsMinimum ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine;
        // Inside the button's raised edge: its light top and left sides count
        // in, its two dark bottom and right sides do not.
        QRect r = lineButton(towardsMinimum).adjusted(1, 1, -2, -2);
        if (r.isEmpty()) continue;
        if ((opt.activeSubControls & part) && (opt.state & QStyle::State_Sunken)) r.translate(1, 1);
        // A filled triangle, rows 1, 3, 5 ... pixels across from its tip, as
        // many rows (up to four) as the button holds.
        const int across = vertical ? r.width() : r.height(), along = vertical ? r.height() : r.width();
        const int rows = qMax(1, std::min({4, along, (across + 1) / 2}));
        const QPoint centre = r.center();
        const int first = (vertical ? r.top() : r.left()) + (along - rows) / 2;
        const auto paint = [&](const QColor& colour, QPoint offset) {
            for (int i = 0; i < rows; ++i) {
                const int half = towardsMinimum ? i : rows - 1 - i; // row i's half width
                const QRect row = vertical ? QRect(centre.x() - half, first + i, 2 * half + 1, 1)
                                           : QRect(first + i, centre.y() - half, 1, 2 * half + 1);
                p.fillRect(row.translated(offset), colour);
            }
        };
        if (isEnabled()) {
            paint(opt.palette.color(QPalette::ButtonText), {});
        } else {
            // Etched, as a disabled control's marks are drawn.
            paint(opt.palette.color(QPalette::Light), {1, 1});
            paint(opt.palette.color(QPalette::Dark), {});
        }
    }
}

// The names of a FileListBox: a row each, shown as they are, selectable, never edited.
class FileNames : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_names.size() || role != Qt::DisplayRole) return {};
        return logbook::shownName(m_names[index.row()]); // a byte that is not UTF-8 as a stand-in
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void setNames(QStringList names) {
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const QStringList& names() const { return m_names; }

private:
    QStringList m_names;
};

FileListBox::FileListBox(const QString& pattern, QWidget* parent)
    : QListView(parent), m_pattern(pattern), m_names(new FileNames(this)) {
    // The thin sunken edge of the text boxes (dark grey above and left, white
    // below and right) instead of the style's two-pixel one, so the row's
    // whole line of text fits inside it.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    pal.setColor(QPalette::Light, QColor(255, 255, 255));
    setPalette(pal);
    setModel(m_names);
    setItemDelegate(new OneLineRows(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBar(new ArrowScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
}

void FileListBox::refresh() {
    m_names->setNames(logbook::listFiles(m_pattern));
    setCurrentRow(-1);
    // From the first name: the rows are new, the place among the old ones means nothing.
    scrollToTop();
}

int FileListBox::count() const { return m_names->rowCount(); }

void FileListBox::setCurrentRow(int row) {
    selectionModel()->setCurrentIndex(m_names->index(row), QItemSelectionModel::ClearAndSelect);
}

int FileListBox::currentRow() const { return currentIndex().row(); }

void FileListBox::keyPressEvent(QKeyEvent* e) {
    const bool picks = e->key() == Qt::Key_Down || e->key() == Qt::Key_Up || e->key() == Qt::Key_Space;
    if (picks && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid() &&
        !selectionModel()->hasSelection()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

int FileListBox::selectedIndex() const {
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

QString FileListBox::selectedName() const {
    const int row = selectedIndex();
    return row < 0 ? QString() : m_names->names().at(row);
}

QStringList FileListBox::names() const { return m_names->names(); }

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // No frame from the style (its edge is two pixels); the text starts one
    // pixel in from each side, right inside the edge painted below.
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
}

void TextBox::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const int w = width(), h = height();
    const QColor shadow(128, 128, 128), light(255, 255, 255);
    // White right and bottom sides first, from the second pixel; the dark top
    // and left sides then take the top-right and bottom-left corners.
    p.fillRect(w - 1, 1, 1, h - 1, light);
    p.fillRect(1, h - 1, w - 1, 1, light);
    p.fillRect(0, 0, w, 1, shadow);
    p.fillRect(0, 0, 1, h, shadow);
}

void showText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

QValidator::State OneLineValidator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos); // one character for one: the cursor stays where it is
    fixup(input);
    return Acceptable;
}

void OneLineValidator::fixup(QString& input) const {
    for (QChar& c : input)
        if (logbook::isLineBreak(c.unicode())) c = QLatin1Char(' ');
}

} // namespace ui

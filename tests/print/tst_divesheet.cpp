// The dive sheet as recorded in page twips: frames and boxes, the header's
// pieces at their text cursors, the chart in the paper layout, the colour
// schemes, line width and bold on everything; and the reading of the dive to
// print with its failures and their messages.

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "printfixture.h"
#include "testfolder.h"
#include "ui/palette.h"
#include "ui/surface.h"
#include "windows/print/divesheet.h"

using ui::DrawOp;
using windows::ColourScheme;
using windows::PrinterSettings;

// Lets the scheme travel inside a QVariant, which is how addColumn and QFETCH carry the table
// values of colourSchemes. The macro specialises a template, so it has to stay at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(ColourScheme)

namespace {

using Kind = DrawOp::Kind;

// The depths run 0, 5, 10 up to 30 and then start again at 0, so value 7 is 0 and value 29 is 5.
// They stay inside the chart's box: 30 lands at 2500 + 50 * 30 = 4000, above the bottom edge at
// 5500.
QList<logbook::Value> profileOf(int count) {
    QList<logbook::Value> v;
    for (int i = 0; i < count; ++i) v.append(logbook::Value::number(i % 7 * 5));
    return v;
}

// Each call draws on a fresh surface, so indices into its ops count from the first thing the sheet
// drew. The tests keep the returned page in a local, because they hold its ops by reference.
ui::Surface sheet(const QStringList& fields = printtest::diveFields(),
                  const QList<logbook::Value>& profile = profileOf(30), PrinterSettings printer = {},
                  ColourScheme scheme = ColourScheme::None) {
    ui::Surface page;
    windows::drawDiveSheet(page, fields, profile, printer, scheme);
    return page;
}

// Where a text op of exactly `text` is, -1 if none.
qsizetype indexOfText(const QList<DrawOp>& ops, const QString& text, qsizetype from = 0) {
    // The index returned counts from the start of the list even when the search begins at `from`,
    // so results of different searches can be compared to check the drawing order.
    for (qsizetype i = from; i < ops.size(); ++i)
        if (ops[i].kind == Kind::Text && ops[i].text == text) return i;
    return -1;
}

// Four lines from `at` on: top, right, bottom, left of the rectangle, in
// `color` (an invalid colour: in any colour).
bool isRectangle(const QList<DrawOp>& ops, qsizetype at, QPointF tl, QPointF br, const QColor& color) {
    const QPointF tr(br.x(), tl.y()), bl(tl.x(), br.y());
    // The first corner is repeated at the end so that side i can be read as corners i to i + 1,
    // the fourth side closing the rectangle.
    const QPointF corners[5] = {tl, tr, br, bl, tl};
    // A negative index is refused here, so the -1 of a failed search counts as no rectangle
    // instead of indexing outside the list.
    if (at < 0 || at + 4 > ops.size()) return false;
    for (int i = 0; i < 4; ++i) {
        const DrawOp& op = ops[at + i];
        // The direction matters as well as the place: a side drawn from its other end, or the four
        // sides in another order, is not accepted.
        if (op.kind != Kind::Line || op.a != corners[i] || op.b != corners[i + 1]) return false;
        if (color.isValid() && op.color != color) return false;
    }
    return true;
}

// The index of the first op of a rectangle drawn as four lines, -1 if none.
qsizetype findRectangle(const QList<DrawOp>& ops, QPointF tl, QPointF br, const QColor& color) {
    // The bound leaves room for four lines, so a list shorter than four ops is never entered and
    // gives -1.
    for (qsizetype i = 0; i + 4 <= ops.size(); ++i)
        if (isRectangle(ops, i, tl, br, color)) return i;
    return -1;
}

const QColor Black = ui::paletteColor(ui::Palette::Black);
const QColor White = ui::paletteColor(ui::Palette::White);

// The first op of the chart: everything before it belongs to the sheet's own
// frames, header and boxes.
qsizetype chartStart(const QList<DrawOp>& ops) { return findRectangle(ops, {1700, 2500}, {10100, 5500}, QColor()); }

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot with a twin ending in
// _data runs once for each row of that table. As the class is declared in a source file, its moc
// output has to be included at the end of this file.
class DiveSheetTest : public QObject {
    Q_OBJECT
private slots:
    // The page frame first, then the header box; the two bottom boxes come
    // after the header texts, each followed by its caption at a white point.
    void framesAndBoxes() {
        const ui::Surface page = sheet();
        const QList<DrawOp>& ops = page.ops();
        // Ops 0 to 3 are the page frame and 4 to 7 the header box, so the header texts start at
        // index 8. headerRows counts on the same layout.
        QVERIFY(isRectangle(ops, 0, {830, 0}, {10955, 7312}, Black));
        QVERIFY(isRectangle(ops, 4, {1505, 112}, {10318, 2132}, Black));

        // The comments field is the last text of the header, so anything found after its index was
        // drawn once the header was complete.
        const qsizetype lastHeader = indexOfText(ops, printtest::diveFields().at(10));
        QVERIFY(lastHeader > 8);
        const qsizetype signature = findRectangle(ops, {1500, 6600}, {5800, 7200}, Black);
        const qsizetype stamp = findRectangle(ops, {6100, 6600}, {10300, 7200}, Black);
        QVERIFY(signature > lastHeader);
        QVERIFY(stamp > signature);
        const struct {
            qsizetype box;
            QPointF at;
            QString caption;
        } captions[] = {{signature, {1600, 6900}, QStringLiteral("Firma diver ")},
                        {stamp, {6200, 6900}, QStringLiteral("Certificato Diving ")}};
        for (const auto& c : captions) {
            // The box's four lines take indices 0 to 3 from where it was found, so the point that
            // sets the text cursor is at + 4 and the caption at + 5.
            const DrawOp& point = ops[c.box + 4];
            const DrawOp& text = ops[c.box + 5];
            QCOMPARE(point.kind, Kind::Point);
            QCOMPARE(point.a, c.at);
            QCOMPARE(point.color, White);
            QCOMPARE(text.kind, Kind::Text);
            QCOMPARE(text.text, c.caption);
            QCOMPARE(text.a, c.at);
            QCOMPARE(text.color, Black);
            QCOMPARE(text.font, (ui::FontSpec{QStringLiteral("arial"), 10, false}));
        }
        // Four lines, a point and a caption make six ops, so the chart must follow the stamp box
        // with nothing in between.
        QCOMPARE(chartStart(ops), stamp + 6);
    }

    // Each row is written as pieces one right after the other from its text
    // cursor, left column before right, rows from the top; the labels keep
    // their spacing and the field texts are written unchanged.
    void headerRows() {
        // Every field gets a text of its own, f1 to f10 and a long comment, so that a field
        // written beside the wrong label shows up. The comment has blanks at both ends and runs
        // long to prove that it is neither trimmed nor cut.
        QStringList fields;
        for (int i = 1; i <= 11; ++i) fields.append(QStringLiteral("f%1").arg(i));
        fields[10] = QStringLiteral("  un commento lungo che passa il bordo della pagina e oltre, "
                                    "senza essere tagliato dal programma  ");
        const ui::Surface page = sheet(fields);
        const QList<DrawOp>& ops = page.ops();

        const QString ten(10, QLatin1Char(' '));
        const struct {
            double x, y;
            QStringList pieces;
            // The length in characters, not bytes, so an accented letter counts as one. It guards
            // the literals in this table: an editor that squeezes the blanks inside a label would
            // otherwise go unnoticed if the sheet's label changed the same way.
            int labelLength;
        } rows[] = {
            {1600, 230, {ten, QStringLiteral(" Data immersione       :"), fields[2]}, 24},
            {7270, 230, {QStringLiteral(" Temperatura acqua  :"), fields[5]}, 21},
            {1600, 530, {ten, QStringLiteral(" Località immersione  :"), fields[0]}, 23},
            {7270, 530, {QStringLiteral(" Aria bombola inizio  :"), fields[6]}, 23},
            {1600, 830, {ten, QStringLiteral(" Zona   immersione     :"), fields[1]}, 24},
            {7270, 830, {QStringLiteral(" Aria bombola fine     :"), fields[7]}, 24},
            {1600, 1130, {ten, QStringLiteral(" Mare calmo/agitato    :"), fields[3]}, 24},
            {7270, 1130, {QStringLiteral(" Max profondità mt    :"), fields[8]}, 23},
            {1600, 1430, {ten, QStringLiteral(" Visibilità in acqua mt :"), fields[4]}, 25},
            {7270, 1430, {QStringLiteral(" Sosta sicurezza S/N  :"), fields[9]}, 23},
            {1600, 1730, {ten, QStringLiteral(" Commenti uscita        :"), fields[10]}, 25},
        };

        // This surface is never drawn on; it only measures. Its font must be the one the header
        // uses, arial at 10 points and not bold, or the expected positions drift away from the
        // recorded ones.
        ui::Surface ruler;
        ruler.setFontName(QStringLiteral("arial"));
        ruler.setFontSize(10);
        qsizetype at = 8; // after the page frame and the header box
        for (const auto& row : rows) {
            // The label is the last piece but one in both columns: the left rows have indent,
            // label and field, the right rows only label and field.
            QCOMPARE(row.pieces[row.pieces.size() - 2].size(), row.labelLength);
            QCOMPARE(ops[at].kind, Kind::Point);
            QCOMPARE(ops[at].a, QPointF(row.x, row.y));
            QCOMPARE(ops[at].color, White);
            // Only the first piece starts at the row's own cursor. Each later one is expected
            // where the measured widths of the pieces before it end, hence the tolerance in the
            // comparison instead of an exact match.
            double x = row.x;
            for (qsizetype p = 0; p < row.pieces.size(); ++p) {
                const DrawOp& op = ops[at + 1 + p];
                QCOMPARE(op.kind, Kind::Text);
                QCOMPARE(op.text, row.pieces[p]);
                QCOMPARE(op.a.y(), row.y);
                QVERIFY2(qAbs(op.a.x() - x) < 1e-6,
                         qPrintable(QStringLiteral("%1 at x %2, expected %3").arg(op.text).arg(op.a.x()).arg(x)));
                QCOMPARE(op.color, Black);
                QCOMPARE(op.font, (ui::FontSpec{QStringLiteral("arial"), 10, false}));
                x += ruler.textWidth(row.pieces[p]);
            }
            // Skips the row's point and its pieces: the first row takes ops 8 to 11, the second 12
            // to 14, and the third starts at 15.
            at += 1 + row.pieces.size();
        }
        // The indent is ten spaces wide: the labels do not start at the cursor.
        QVERIFY(ops[10].a.x() > 1600 + 400);
    }

    // A record with fewer than eleven texts is still drawn whole. A missing field leaves an empty
    // text op after its label rather than no op, so the number and order of ops do not depend on
    // the dive.
    void missingFieldsAreEmpty() {
        const ui::Surface page = sheet({QStringLiteral("solo il luogo")});
        const QList<DrawOp>& ops = page.ops();
        const qsizetype site = indexOfText(ops, QStringLiteral("solo il luogo"));
        QVERIFY(site > 0);
        QCOMPARE(ops[site - 1].text, QStringLiteral(" Località immersione  :"));
        QCOMPARE(ops[indexOfText(ops, QStringLiteral(" Temperatura acqua  :")) + 1].text, QString());
    }

    // The chart in the paper layout, its texts at 8 points.
    void chartOnPaper() {
        const ui::Surface page = sheet();
        const QList<DrawOp>& ops = page.ops();
        const qsizetype start = chartStart(ops);
        QVERIFY(start > 0);
        // The searches begin at the chart because its texts have to be found after the header and
        // the boxes, and the order of the two is checked next.
        const qsizetype time = indexOfText(ops, QStringLiteral("Time"), start);
        const qsizetype mt = indexOfText(ops, QStringLiteral("mt"), start);
        QVERIFY(time > start && mt > time);
        QCOMPARE(ops[time].a, QPointF(5611, 5900));
        QCOMPARE(ops[mt].a, QPointF(1150, 3900));
        // The label's place works out at 2400 + 7560 = 9960 across, and 5620 down, which is 120
        // twips below the bottom edge of the chart.
        QCOMPARE(ops[indexOfText(ops, QStringLiteral(" 90 "), start)].a, QPointF(2400 + 280 * 27, 5620));
        int chartTexts = 0;
        for (qsizetype i = start; i < ops.size(); ++i) {
            if (ops[i].kind != Kind::Text) continue;
            ++chartTexts;
            QCOMPARE(ops[i].font, (ui::FontSpec{QStringLiteral("arial"), 8, false}));
            QCOMPARE(ops[i].color, Black);
            // Every chart text comes right after a white point, the mark that moves the text
            // cursor, just as in the header.
            QCOMPARE(ops[i - 1].kind, Kind::Point);
            QCOMPARE(ops[i - 1].color, White);
        }
        // The terms add up to 46, the figure lineWidthAndBoldOnEverything uses for the chart. A
        // label added to the chart changes both tests.
        QCOMPARE(chartTexts, 2 + 11 + 4 + 27 + 1 + 1);
    }

    // Sample n lies at 1700 + 280 * n twips: 10 gives 4500, 30 gives 10100, which is the right
    // edge, and 31 gives 10380. The last row shows that a sample past the edge is drawn and not
    // dropped.
    void profileEnds_data() {
        QTest::addColumn<int>("values");
        QTest::addColumn<double>("lastX");
        QTest::newRow("30 values, on the right edge") << 30 << 10100.0;
        QTest::newRow("10 values") << 10 << 4500.0;
        QTest::newRow("a 31st value beyond the edge") << 31 << 10380.0;
    }
    void profileEnds() {
        QFETCH(int, values);
        QFETCH(double, lastX);
        const QList<logbook::Value> profile = profileOf(values);
        const ui::Surface page = sheet(printtest::diveFields(), profile);
        QList<DrawOp> circles;
        // Remembers where the first circle sits in the whole list, since the line that joins it to
        // the surface is looked up relative to it.
        qsizetype first = -1;
        for (qsizetype i = 0; i < page.ops().size(); ++i) {
            if (page.ops()[i].kind != Kind::Circle) continue;
            if (first < 0) first = i;
            circles.append(page.ops()[i]);
        }
        QCOMPARE(circles.size(), values);
        QCOMPARE(circles.last().a.x(), lastX);
        QCOMPARE(circles.last().radius, 30.0);
        for (int i = 0; i < values; ++i)
            QCOMPARE(circles[i].a, QPointF(1700 + 280 * (i + 1), 2500 + 50 * profile[i].toNumber()));
        // The first segment starts from the surface at minute 0.
        QCOMPARE(page.ops()[first + 1].a, QPointF(1700, 2500));
    }

    // With no samples the "mt" label is the last op of the page, so no dot, circle or segment may
    // come after it.
    void emptyProfileDrawsTheFrameOnly() {
        const ui::Surface page = sheet(printtest::diveFields(), {});
        const QList<DrawOp>& ops = page.ops();
        QCOMPARE(indexOfText(ops, QStringLiteral("mt"), chartStart(ops)), ops.size() - 1);
    }

    // A depth with decimals and texts of number syntax, as the reader gives them.
    void depthsAsRead() {
        // Each value tests one way of reading a depth: decimals, a text with blanks and leading
        // zeros, an empty value, a negative one and one deeper than the chart.
        const QList<logbook::Value> profile = {logbook::Value::number(12.5),
                                               logbook::Value::text(QStringLiteral(" 007 ")), logbook::Value::empty(),
                                               logbook::Value::number(-2), logbook::Value::number(75)};
        const ui::Surface page = sheet(printtest::diveFields(), profile);
        QList<double> ys;
        for (const DrawOp& op : page.ops())
            if (op.kind == Kind::Circle) ys.append(op.a.y());
        // The height is 2500 + 50 * depth: 12.5 gives 3125, " 007 " counts as 7 and gives 2850,
        // and the empty value counts as 0 and gives 2500. Depth -2 gives 2400, above the top edge,
        // and 75 gives 6250, below the bottom edge at 5500: the chart does not clip.
        QCOMPARE(ys, (QList<double>{3125, 2850, 2500, 2400, 6250}));
    }

    // The scheme colours the chart only; the sheet's frames, boxes and texts
    // stay black.
    void colourSchemes_data() {
        QTest::addColumn<ColourScheme>("scheme");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<QColor>("profile");
        QTest::newRow("none chosen") << ColourScheme::None << Black << Black;
        QTest::newRow("Bianco e nero") << ColourScheme::BlackAndWhite << Black << Black;
        QTest::newRow("Colore") << ColourScheme::Colour << ui::paletteColor(ui::Palette::Cyan)
                                << ui::paletteColor(ui::Palette::Red);
    }
    void colourSchemes() {
        QFETCH(ColourScheme, scheme);
        QFETCH(QColor, frame);
        QFETCH(QColor, profile);
        const ui::Surface page = sheet(printtest::diveFields(), profileOf(30), {}, scheme);
        const QList<DrawOp>& ops = page.ops();
        // The search asks for the scheme's own frame colour, so a frame in the wrong colour is not
        // found and the test stops here.
        const qsizetype start = findRectangle(ops, {1700, 2500}, {10100, 5500}, frame);
        QVERIFY(start > 0);

        qsizetype firstCircle = start;
        while (firstCircle < ops.size() && ops[firstCircle].kind != Kind::Circle) ++firstCircle;
        int gridLines = 0, circles = 0, segments = 0;
        for (qsizetype i = 0; i < ops.size(); ++i) {
            // Grid and profile are both made of lines, so colour alone cannot tell them apart when
            // the scheme is black. The position does: the profile starts one op before the first
            // circle, with that sample's dot.
            const DrawOp& op = ops[i];
            // The profile begins with the dot of the first sample.
            const bool inProfile = i >= firstCircle - 1;
            if (i < start) {
                QCOMPARE(op.color, op.kind == Kind::Point ? White : Black);
                continue;
            }
            switch (op.kind) {
            case Kind::Line:
                QCOMPARE(op.color, inProfile ? profile : frame);
                // The conditional yields the counter itself, so the increment falls on one of the
                // two.
                ++(inProfile ? segments : gridLines);
                break;
            case Kind::Circle:
                ++circles;
                QCOMPARE(op.color, profile);
                QVERIFY(op.filled);
                QCOMPARE(op.fill, profile);
                break;
            case Kind::Point:
                // The sample dots in the page's fore colour, the label marks white.
                QCOMPARE(op.color, inProfile ? Black : White);
                break;
            case Kind::Text: QCOMPARE(op.color, Black); break;
            default: QFAIL("no other kind of drawing on the sheet");
            }
        }
        // The 4 are the sides of the frame; the other 42 lines complete the grid drawn before the
        // profile.
        QCOMPARE(gridLines, 4 + 30 + 12);
        QCOMPARE(circles, 30);
        // There are as many segments as samples, not one fewer, because the first sample is joined
        // to the surface at minute 0.
        QCOMPARE(segments, 30);
    }

    void lineWidthAndBoldOnEverything_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Bozza, Normale") << 1 << false;
        QTest::newRow("Media") << 3 << false;
        QTest::newRow("Alta, Grassetto") << 6 << true;
    }
    void lineWidthAndBoldOnEverything() {
        QFETCH(int, width);
        QFETCH(bool, bold);
        const ui::Surface page = sheet(printtest::diveFields(), profileOf(30), PrinterSettings{width, bold});
        int texts = 0;
        for (const DrawOp& op : page.ops()) {
            // The width is checked on every op, points and texts included, not only on the lines.
            QCOMPARE(op.width, width);
            if (op.kind == Kind::Text) {
                ++texts;
                QCOMPARE(op.font.bold, bold);
            }
        }
        // Eleven labels and eleven fields, the indents of the six left rows, the two captions and
        // the chart's 46 texts: 76 in all. The exact count proves that the bold check above met
        // every text.
        QCOMPARE(texts, 11 * 2 + 6 + 2 + 46);
    }

    // A profile value that is not a number stops the drawing with code 13.
    void notANumberThrows() {
        ui::Surface page;
        // A good value comes first, so the failure comes from the text and not from the profile as
        // a whole.
        const QList<logbook::Value> profile = {logbook::Value::number(5),
                                               logbook::Value::text(QStringLiteral("dieci"))};
        try {
            windows::drawDiveSheet(page, printtest::diveFields(), profile, {}, ColourScheme::None);
            QFAIL("a text without number syntax must not be drawn");
        } catch (const logbook::Failure& f) {
            QCOMPARE(f.code(), int(logbook::TypeMismatch));
        }
    }

    // The dive named in "filstamp", its texts and its profile values.
    void readsTheHandedOffDive() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("prima"), printtest::diveFields(QStringLiteral("Punta Pizzaco")));
        // The second save replaces the hand-off of the first, so the dive saved last is the one to
        // be read.
        printtest::saveAndHandOff(QStringLiteral("seconda"), printtest::diveFields(), printtest::diveDepths(10));
        const windows::DiveToPrint dive = windows::readDiveToPrint();
        QCOMPARE(dive.dataFile, QStringLiteral("seconda.dat"));
        QCOMPARE(dive.fields, printtest::diveFields());
        // diveDepths(10) saves ten depths and twenty empty cells; the empty ones at the end do not
        // come back as values. The tenth depth is 3 * 10 = 30.
        QCOMPARE(dive.profile.size(), 10);
        QCOMPARE(dive.profile.at(9).toNumber(), 30.0);

        // Only the hand-off changes here. The files of both dives are still in the folder, so the
        // name in it alone decides which one is read.
        logbook::writeHandOff(QStringLiteral("prima.dat"));
        QCOMPARE(windows::readDiveToPrint().fields.at(0), QStringLiteral("Punta Pizzaco"));
    }

    // A profile longer than the page is wide keeps the values the page
    // shows; a page with room for all keeps all. With no printer the page
    // is the A4 that stands in for it, 210 mm less two half-inch margins.
    void keepsWhatThePageShows() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("lunga"));
        QByteArray line;
        // Each value fills a column of 14 characters, and the 200 columns form a single line.
        for (int i = 0; i < 200; ++i) line += QByteArray("12").leftJustified(14, ' ');
        QVERIFY(testing::writeBytes(QStringLiteral("lunga.grf"), line.trimmed() + "\r\n"));
        // Sample 36 lies at 1700 + 280 * 36 = 11780, still on the page, and sample 37 at 12060,
        // just past its width of 11906. That one is kept too, so the segment leading to it runs up
        // to the edge.
        QCOMPARE(windows::readDiveToPrint(11906).profile.size(), 37);
        QCOMPARE(windows::readDiveToPrint(60000).profile.size(), 200);
        // An inch has 1440 twips, so the width is about 11185. Sample 33 lies at 10940 and sample
        // 34 at 11220, the first one past the edge, which gives the 34 values expected below.
        QVERIFY(qAbs(windows::sheetPageWidth() - (210 / 25.4 - 0.5) * 1440) < 5);
        QCOMPARE(windows::readDiveToPrint().profile.size(), 34);
    }

    // "MARE.GRF" belongs to "MARE.DAT": a hand-off naming "mare.dat", whose own profile is
    // missing, prints nothing of it.
    void anotherDivesProfileIsNotPrinted() {
        // The test needs a file system that tells upper from lower case, or the two data files
        // would be one.
        testing::WorkFolder folder;
        const QByteArray full = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"\r\n";
        // The lower-case data file is there and complete, so the failure expected below can only
        // come from its missing profile.
        QVERIFY(testing::writeBytes(QStringLiteral("mare.dat"), full));
        QVERIFY(testing::writeBytes(QStringLiteral("MARE.DAT"), full));
        QVERIFY(testing::writeBytes(QStringLiteral("MARE.GRF"), "5             10\r\n"));
        logbook::writeHandOff(QStringLiteral("mare.dat"));
        try {
            windows::readDiveToPrint();
            QFAIL("the read must fail");
        } catch (const logbook::Failure& f) {
            QCOMPARE(f.code(), int(logbook::FileNotFound));
        }
        logbook::writeHandOff(QStringLiteral("MARE.DAT"));
        QCOMPARE(windows::readDiveToPrint().profile.size(), 2);
    }

    // The dive of a name that is not UTF-8, handed off by its bytes, is read by them.
    void readsADiveNamedInAnotherEncoding() {
        testing::WorkFolder folder;
        const QByteArray full = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"\r\n";
        for (const auto& [native, bytes] :
             {std::pair{QByteArray("Localit\xe0.dat"), full},
              std::pair{QByteArray("Localit\xe0.grf"), QByteArray("5             10\r\n")}}) {
            // The file is created with the system call because the name has to reach the disk byte
            // for byte, without passing through a QString. The byte E0 followed by a full stop is
            // not valid UTF-8.
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        const QString name = logbook::nameFromNative("Localit\xe0.dat");
        logbook::writeHandOff(name);
        const windows::DiveToPrint dive = windows::readDiveToPrint();
        QCOMPARE(dive.dataFile, name);
        QCOMPARE(dive.fields.value(10), QStringLiteral("k"));
        QCOMPARE(dive.profile.size(), 2);
        // Unlinking succeeds only if the name exists, so this also shows that both files are still
        // there under their original bytes after the read.
        for (const char* native : {"Localit\xe0.dat", "Localit\xe0.grf"}) QCOMPARE(::unlink(native), 0);
    }

    // Each row breaks one step of the read, and the code tells which kind of failure came out. The
    // first row has both dive files in place, so only the missing hand-off can cause its 53.
    void readFailures_data() {
        QTest::addColumn<QString>("handOff");    // empty: no "filstamp"
        QTest::addColumn<QByteArray>("data");    // empty: no data file
        QTest::addColumn<QByteArray>("profile"); // "-": no profile file
        QTest::addColumn<int>("code");
        const QByteArray full = "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"\r\n";
        QTest::newRow("no filstamp") << QString() << full << QByteArray("5\r\n") << 53;
        QTest::newRow("dive deleted since") << "gone.dat" << QByteArray() << QByteArray("-") << 53;
        QTest::newRow("fewer than 11 texts") << "d.dat" << QByteArray("\"a\",\"b\"\r\n") << QByteArray("5\r\n") << 62;
        QTest::newRow("profile missing") << "d.dat" << full << QByteArray("-") << 53;
        // 420 blanks are thirty columns of 14 characters, all empty. A profile without a single
        // value fails with the same code as a data file that has too few texts.
        QTest::newRow("profile of blanks") << "d.dat" << full << QByteArray(420, ' ') + "\r\n" << 62;
    }
    void readFailures() {
        QFETCH(QString, handOff);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, profile);
        QFETCH(int, code);
        // The slot runs anew for each row, so each row gets a folder object of its own, made
        // before the first file is written.
        testing::WorkFolder folder;
        if (!handOff.isEmpty()) logbook::writeHandOff(handOff);
        if (!data.isEmpty()) QVERIFY(testing::writeBytes(QStringLiteral("d.dat"), data));
        // The dash stands for no file because an empty array would have to mean a file with
        // nothing in it.
        if (profile != "-") QVERIFY(testing::writeBytes(QStringLiteral("d.grf"), profile));
        try {
            windows::readDiveToPrint();
            QFAIL("the read must fail");
        } catch (const logbook::Failure& f) {
            QCOMPARE(f.code(), code);
        }
    }

    void failureMessages_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString choose = QStringLiteral(" Scegli il file con il mouse ");
        // These codes share one text, which does not name the file although every failure in this
        // test carries a path. The messages for 70 and 75 do include it.
        for (int code : {52, 53, 54, 55, 57, 62, 64, 76}) QTest::addRow("%d", code) << code << choose;
        QTest::newRow("13") << 13
                            << QStringLiteral(" Il profilo dell'immersione contiene un valore che non e' un numero: "
                                              "scheda non stampata ");
        QTest::newRow("70") << 70 << QStringLiteral(" Scheda non stampata. Impossibile leggere d.grf: accesso negato ");
        QTest::newRow("75")
            << 75
            << QStringLiteral(" Scheda non stampata. Impossibile leggere d.grf: c'e' una cartella con questo nome ");
    }
    void failureMessages() {
        QFETCH(int, code);
        QFETCH(QString, message);
        // The comparison is exact, so the blank at each end of a message is part of what is
        // expected.
        QCOMPARE(windows::printFailureMessage(logbook::Failure(code, QStringLiteral("d.grf"))), message);
    }

    // Only the last extension is replaced: "isola.2024.dat" keeps its "2024". A plain literal
    // streamed into a row is stored as a QString, which is why it fits these columns.
    void pdfNames_data() {
        QTest::addColumn<QString>("dataFile");
        QTest::addColumn<QString>("pdf");
        QTest::newRow("plain") << "pippo.dat"
                               << "pippo.pdf";
        QTest::newRow("dots in the name") << "isola.2024.dat"
                                          << "isola.2024.pdf";
        QTest::newRow("spaces") << "Secca grande.dat"
                                << "Secca grande.pdf";
        // A name that is not UTF-8: the byte as the stand-in character.
        QTest::newRow("not UTF-8") << logbook::nameFromNative("Localit\xe0.dat")
                                   << QString::fromUtf8("Localit\uFFFD.pdf");
    }
    void pdfNames() {
        QFETCH(QString, dataFile);
        QFETCH(QString, pdf);
        QCOMPARE(windows::pdfNameFor(dataFile), pdf);
    }
};

// Supplies main, which creates the application object before the first slot runs; the fonts the
// surfaces measure with need one.
QTEST_MAIN(DiveSheetTest)
#include "tst_divesheet.moc"

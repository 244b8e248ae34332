// The three help windows: their texts line by line, where each line starts,
// their fonts, and that the text is written once per creation (where their
// buttons lead is in tst_navigation).

#include <QImage>
#include <QPushButton>
#include <QTest>

#include "drawops.h"
#include "shell/registry.h"
#include "testfolder.h"
#include "ui/layout.h"
#include "ui/message.h"
#include "ui/twips.h"
#include "windows/help/helpwindows.h"

namespace {

struct Line {
    int leadingSpaces; // the indent, in spaces; -1: the empty line
    QString text;
};
using Lines = QList<Line>;

QList<ui::DrawOp> texts(const ui::Surface& s) { return testing::opsOf(s, ui::DrawOp::Kind::Text); }

QStringList textsOf(const QList<ui::DrawOp>& ops) {
    QStringList out;
    for (const ui::DrawOp& op : testing::opsOf(ops, ui::DrawOp::Kind::Text)) out.append(op.text);
    return out;
}

// The leftmost pixel column from `x0` on with dark ink between two heights in
// twips; -1 when there is none.
int firstInk(const QImage& screen, int x0, int topTwips, int bottomTwips) {
    for (int x = x0; x < screen.width(); ++x)
        for (int y = ui::toPixels(topTwips); y < ui::toPixels(bottomTwips) && y < screen.height(); ++y)
            if (qGray(screen.pixel(x, y)) < 100) return x;
    return -1;
}

// The program's windows in a folder of their own, with `window` shown (and
// created on its first showing) as the program shows it; messages recorded.
struct Shown {
    explicit Shown(const QString& window) {
        shell::registerProgramWindows(registry);
        registry.show(window);
        w = registry.window(window);
    }
    testing::WorkFolder folder;
    ui::MessageRecorder messages; // outlives the windows
    shell::WindowRegistry registry;
    ui::Form* w = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Lines)

class HelpWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("GeneralHelp") << ui::window::GeneralHelp << QPointF(0, 0) << true
                                     << Lines{
                                            {29, "                             ABISSOL BOOK A COSA SERVE ?"},
                                            {-1, ""},
                                            {4, "    Il programma abissol book consente ai praticanti subacquei "},
                                            {4, "    di registrare e stampare i principali parametri e i grafici"},
                                            {4, "    relativi  alle  immersioni  effettuate,  leggendo  i  dati  "},
                                            {4, "    direttamente dai computer  o  facendo fede sulla propria"},
                                            {4, "    esperienza personale ,offrendo la possibilit\u00e0 di avere la "},
                                            {4, "    versione elettronica dei consueti libretti cartacei."}};
        QTest::newRow("DiverHelp")
            << ui::window::DiverHelp << QPointF(10, 1) << true
            << Lines{{12, "            Come cambiare dati "},           {-1, ""},
                     {1, " Volendo   personalizzare  i  form "},        {1, " del diver, basta selezionare  con"},
                     {1, " un click del mouse il    pulsante "},        {1, " relativo,scrivere i propri dati e "},
                     {6, "      .............importante............."}, {1, " le   nuove  indicazioni  verranno"},
                     {1, " caricate solo dopo avere chiuso e "},        {1, " riavviato  di  nuovo il programma "},
                     {18, "                  'abissol book'. "}};
        QTest::newRow("EntryHelp") << ui::window::EntryHelp << QPointF(0, 0) << false
                                   << Lines{{11, "           Come operare in questo form "},
                                            {-1, ""},
                                            {1, " Inserisci nella  prima  parte tutti i dati che"},
                                            {1, " caratterizzano l'immersione ."},
                                            {1, " Prosegui poi inserendo il profilo di immersione"},
                                            {1, " copiandolo  da  un  computer o facendo fede"},
                                            {1, " sulla tua esperienza personale."},
                                            {1, " Il programma inserira' da solo le estensioni ai"},
                                            {1, " file generati."}};
    }
    void text() {
        QFETCH(QString, window);
        QFETCH(QPointF, start);
        QFETCH(bool, bold);
        QFETCH(Lines, lines);
        Shown shown(window);
        ui::Form* w = shown.w;
        QVERIFY(w);
        const ui::Surface& s = w->surface();
        QVERIFY(s.persistent());

        // The cursor is placed by a point in the window's foreground colour.
        QVERIFY(!s.ops().isEmpty());
        QCOMPARE(s.ops().first().kind, ui::DrawOp::Kind::Point);
        QCOMPARE(s.ops().first().a, start);
        QCOMPARE(s.ops().first().color, QColor(Qt::black));
        // Form5 switches persistent drawing on before placing the cursor; the
        // other two after, so the window does not keep their point.
        QCOMPARE(s.ops().first().retained, window == ui::window::GeneralHelp);
        for (qsizetype i = 1; i < s.ops().size(); ++i) QVERIFY(s.ops()[i].retained);

        const ui::FontSpec font = bold ? ui::FontSpec{QStringLiteral("MS Sans Serif"), 9.75, true} : ui::FontSpec{};
        if (!bold) { // the window's own font
            QCOMPARE(ui::dialogFont().family(), font.family);
            QCOMPARE(ui::dialogFont().pointSizeF(), font.pointSize);
        }
        ui::Surface probe;
        probe.setFont(font);
        const double lineHeight = probe.textHeight();
        QVERIFY(lineHeight > 150 && lineHeight < 300); // a line of a 8 to 10 point font, in twips

        const QList<ui::DrawOp> written = texts(s);
        QCOMPARE(written.size(), lines.size());
        const QImage screen = w->grab().toImage();
        for (int i = 0; i < lines.size(); ++i) {
            const ui::DrawOp& op = written[i];
            QCOMPARE(op.text, lines[i].text);
            // The first line starts at the plotted point, the others at the
            // left edge, one line height lower each.
            QCOMPARE(op.a.x(), i == 0 ? start.x() : 0.0);
            QCOMPARE(op.a.y(), start.y() + i * lineHeight);
            QCOMPARE(op.font, font);
            QCOMPARE(op.color, QColor(Qt::black));
            if (lines[i].leadingSpaces < 0) continue;
            // On screen the leading spaces do the indenting: the line's ink
            // begins where they end, give or take its first letter's side
            // bearing (a space is 3 pixels or more), past the point that
            // placed the first line.
            const QString spaces(lines[i].leadingSpaces, QLatin1Char(' '));
            const int indent = ui::toPixels(int(op.a.x() + probe.textWidth(spaces)));
            const int ink =
                firstInk(screen, ui::toPixels(int(op.a.x())) + 1, int(op.a.y()), int(op.a.y() + lineHeight));
            QVERIFY2(ink >= indent - 1 && ink <= indent + 2,
                     qPrintable(QStringLiteral("line %1: ink from pixel %2, its %3 spaces end at %4")
                                    .arg(i)
                                    .arg(ink)
                                    .arg(spaces.size())
                                    .arg(indent)));
        }
        // Every line lies above the button.
        QVERIFY(start.y() + lines.size() * lineHeight <= w->findChild<QWidget*>("Command1")->y() * ui::TwipsPerPixel);
        QVERIFY(shown.messages.messages().isEmpty());
    }

    // The text is drawn from the recording: dark pixels in the band of the
    // third line, the window's grey where no line reaches.
    void textIsPainted() {
        Shown shown(ui::window::DiverHelp);
        ui::Form* w = shown.w;
        const QImage img = w->grab().toImage();
        const double lineHeight = texts(w->surface())[1].a.y() - texts(w->surface())[0].a.y();
        const int top = ui::toPixels(int(1 + 2 * lineHeight)), bottom = ui::toPixels(int(1 + 3 * lineHeight));
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width() / img.devicePixelRatio(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++dark;
        QVERIFY2(dark > 30, qPrintable(QString::number(dark)));
        QCOMPARE(img.pixelColor(img.width() - 2, ui::toPixels(2700) - 5), QColor(192, 192, 192));
    }

    void writtenOncePerCreation_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("GeneralHelp") << ui::window::GeneralHelp;
        QTest::newRow("DiverHelp") << ui::window::DiverHelp;
        QTest::newRow("EntryHelp") << ui::window::EntryHelp;
    }
    void writtenOncePerCreation() {
        QFETCH(QString, window);
        Shown shown(window);
        shell::WindowRegistry& r = shown.registry;
        ui::Form* first = shown.w;
        const QList<ui::DrawOp> once = first->surface().ops();
        QTest::mouseClick(first->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        r.show(window);
        r.show(window);
        QCOMPARE(r.window(window), first);
        QCOMPARE(first->surface().ops().size(), once.size());

        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!r.window(window));
        r.show(window);
        ui::Form* again = r.window(window);
        QVERIFY(again);
        QCOMPARE(again->surface().ops().size(), once.size());
        QCOMPARE(textsOf(again->surface().ops()), textsOf(once));
    }
};

QTEST_MAIN(HelpWindowsTest)
#include "tst_helpwindows.moc"

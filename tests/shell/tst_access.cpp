// Every window without a mouse and through a screen reader: Return and
// Enter press the focused button in every window, Space, Return and Enter
// the focused toolbar picture; and what Qt's accessibility (which the
// desktop's AT-SPI bus relays, read from the bus itself in
// tests/journey/tst_atspi) tells of every window: its name, every text box
// named by its caption and linked to it, the toolbar pictures as buttons
// named by the words under them whose press action does what their click
// does, the blank buttons named, every Tab stop named; the help windows'
// drawn lines as a text read line by line, each character where it stands;
// the viewer's profile chart described by its depths and the analysis chart
// by its minutes per band.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "logbook/divefiles.h"
#include "program.h"
#include "testfolder.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/windownames.h"
#include "widgets.h"
#include "windows/help/helpwindows.h"

namespace win = ui::window;

namespace {

// Qt keeps the interface in its own cache, so nobody here deletes it. It is null for an object
// without accessibility; apart from nameOf, the callers use the result unchecked and so need a
// control that has one.
QAccessibleInterface* accessible(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// Text standing in for a missing interface makes the comparison in the test fail with a readable
// value instead of crashing on a null pointer.
QString nameOf(QObject* o) {
    QAccessibleInterface* i = accessible(o);
    return i ? i->text(QAccessible::Name) : QStringLiteral("(no interface)");
}

// The captions of the labels linked to a control as its labels.
QStringList labelCaptionsOf(QWidget* w) {
    QStringList out;
    // Each relation is a pair of the other object's interface and the kind of link. Related
    // objects that are not a QLabel are passed over, and captions lose their surrounding blanks so
    // that they can be looked for inside a name.
    for (const auto& [label, relation] : accessible(w)->relations(QAccessible::Label))
        if (auto* l = qobject_cast<QLabel*>(label->object())) out.append(l->text().trimmed());
    return out;
}

// The window shown and active, a control of it with the keyboard focus.
bool focus(ui::Form* w, QWidget* control) {
    // The window has to be active before the control asks for the focus: in an inactive window
    // setFocus only notes the wish and hasFocus stays false. The result is false too when the
    // control refuses the focus, so callers wrap the call in QVERIFY before sending keys.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) return false;
    control->setFocus(Qt::TabFocusReason);
    return control->hasFocus();
}

QStringList diveCaptions() {
    return {"Localita' immersione",    "Zona immersione",     "Data Immersione",       "Mare/calmo,agitato",
            "Visibilita' in acqua mt", "Temperatura acqua",   "Aria bombola inizio A", "Aria bombola fine A",
            "Max profondita' mt",      "Sosta sicurezza S/N", "Commenti immersione"};
}

QStringList equipmentCaptions(bool panel) {
    return {"MUTA",         "GAV",       "1° EROGATORE",
            "2° EROGATORE", "1° STADIO", panel ? "2° 1° STADIO" : "1° STADIO n°2",
            "COMPUTER",     "MASCHERA",  "PINNE"};
}

// The window's chart as a screen reader finds it.
QAccessibleInterface* chartOf(ui::Form* w) {
    auto* chart = w ? w->findChild<ui::ChartArea*>() : nullptr;
    return chart ? accessible(chart) : nullptr;
}

// A dive of the folder, its eleven texts all "x", its profile the cells given.
void saveDive(const QString& name, QStringList cells) {
    while (cells.size() < logbook::ProfileCellCount) cells.append(QString());
    logbook::saveDive(name, QStringList(logbook::DiveFieldCount, QStringLiteral("x")), cells);
}

// Loads the viewer's dive of that file, as the diver selects it and presses " &Carica".
void load(testing::Program& p, const QString& dataFile) {
    auto* list = p.control<ui::FileListBox>(win::DiveViewer, QStringLiteral("nomefile"));
    if (list) list->setCurrentRow(int(list->names().indexOf(dataFile)));
    p.click(win::DiveViewer, QStringLiteral("Command2"));
}

// Thirteen captions: three for the person, then "1° BREVETTO" to "10° BREVETTO". The panel and the
// editor differ only in the third. The degree sign is not ASCII, hence fromUtf8 before the number
// is put in.
QStringList personalCaptions(bool panel) {
    QStringList c{"NOME COGNOME", "NATO IL", panel ? "CITTA' TEL." : "CITTA' / TEL"};
    for (int i = 1; i <= 10; ++i) c.append(QString::fromUtf8("%1° BREVETTO").arg(i));
    return c;
}

} // namespace

class AccessTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every data row and cleanup after it, also when the row failed. The
    // Program is a local of the test function, so it is gone before cleanup drops the folder.
    void init() { m_folder.emplace(); }
    void cleanup() { m_folder.reset(); }

    void windowsAreNamed_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        // The windows whose title bar stays blank say what they are.
        QTest::newRow("Form1") << win::Main << "REGISTRO IMMERSIONI";
        QTest::newRow("Form2") << win::DiverPanel << "PANNELLO DATI DIVER";
        QTest::newRow("Form3") << win::EquipmentEditor << "Cambia attrezzature";
        QTest::newRow("Form4") << win::PersonalEditor << "Cambia dati diver";
        QTest::newRow("Form5") << win::GeneralHelp << "Help Indicazioni generali.";
        QTest::newRow("Form6") << win::DiveEntry << "PANNELLO REGISTRAZIONE DATI IMMERSIONE";
        QTest::newRow("Form7") << win::DiveViewer << "Pannello visualizzazione immersioni registrate";
        // The leading blanks are part of the expected name: nameOf is compared exactly, and only
        // the title check below trims.
        QTest::newRow("Form8") << win::DiverHelp << "           Help cambio dati";
        QTest::newRow("form9") << win::EntryHelp << "Help";
        QTest::newRow("Form10") << win::Print << "Printer Control";
        QTest::newRow("Form11") << win::Analysis << "Analisi immersioni";
    }
    void windowsAreNamed() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        testing::Program p;
        ui::Form* w = p.show(window);
        QVERIFY(w);
        QCOMPARE(accessible(w)->role(), QAccessible::Window);
        QCOMPARE(nameOf(w), name);
        // The title bar shows what it showed.
        QCOMPARE(w->windowTitle().trimmed(), w->windowSpec().title.trimmed());
    }

    // The viewer's list of dives is a list whose rows are the dives' names, the one picked
    // selected; the analysis window's hidden list of profile files is nowhere in the tree.
    void fileListsAsAScreenReaderFindsThem() {
        for (const char* dive : {"b", "a"})
            logbook::saveDive(QLatin1String(dive), QStringList(logbook::DiveFieldCount, QStringLiteral("x")),
                              QStringList(30, QStringLiteral("10")));
        testing::Program p;
        ui::Form* viewer = p.show(win::DiveViewer);
        auto* list = viewer->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
        QAccessibleInterface* a = accessible(list);
        QCOMPARE(a->role(), QAccessible::List);
        QVERIFY(accessible(viewer)->indexOfChild(a) >= 0);
        QCOMPARE(a->childCount(), 2);
        QCOMPARE(a->child(0)->text(QAccessible::Name), QStringLiteral("a.dat"));
        QCOMPARE(a->child(1)->text(QAccessible::Name), QStringLiteral("b.dat"));
        QVERIFY(!a->child(1)->state().selected);
        list->setCurrentRow(1);
        QVERIFY(a->child(1)->state().selected);
        QVERIFY(!a->child(0)->state().selected);

        ui::Form* analysis = p.show(win::Analysis);
        auto* profiles = analysis->findChild<ui::FileListBox*>(QStringLiteral("File1"));
        QCOMPARE(profiles->count(), 2);
        QAccessibleInterface* window = accessible(analysis);
        QCOMPARE(window->indexOfChild(accessible(profiles)), -1);
        QList<QAccessibleInterface*> todo{window};
        while (!todo.isEmpty()) {
            QAccessibleInterface* i = todo.takeLast();
            QVERIFY2(i->role() != QAccessible::List && i->role() != QAccessible::ListItem,
                     qPrintable(i->text(QAccessible::Name)));
            for (int k = 0; k < i->childCount(); ++k)
                if (QAccessibleInterface* c = i->child(k)) todo.append(c);
        }
    }

    void textBoxesNamedByTheirCaptions_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("names");    // of the boxes, in the order they were built
        QTest::addColumn<QStringList>("ownNames"); // boxes that no label names
        QStringList entry = diveCaptions();
        for (int k = 0; k < 30; ++k) entry.append(QStringLiteral("Min. %1 mt").arg(3 * (k + 1)));
        entry.append(QStringLiteral("Nome immersione"));
        QTest::newRow("dive entry") << win::DiveEntry << entry << QStringList();
        QTest::newRow("dive viewer") << win::DiveViewer << diveCaptions() << QStringList();
        QTest::newRow("diver panel") << win::DiverPanel
                                     << equipmentCaptions(true) + personalCaptions(true) +
                                            QStringList{"DATI PARTICOLARI"}
                                     << QStringList();
        QTest::newRow("equipment editor") << win::EquipmentEditor << equipmentCaptions(false) << QStringList();
        QTest::newRow("personal-data editor")
            << win::PersonalEditor << personalCaptions(false) + QStringList{"DATI PARTICOLARI"} << QStringList();
        QTest::newRow("analysis") << win::Analysis << QStringList{"Totale tempo immersione"} << QStringList{"Text1"};
    }
    void textBoxesNamedByTheirCaptions() {
        QFETCH(QString, window);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ownNames);
        testing::Program p;
        ui::Form* w = p.show(window);
        const QList<QLineEdit*> boxes = w->findChildren<QLineEdit*>();
        QCOMPARE(boxes.size(), names.size());
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QLineEdit* box = boxes[i];
            QAccessibleInterface* a = accessible(box);
            QCOMPARE(a->role(), QAccessible::EditableText);
            QCOMPARE(a->text(QAccessible::Name), names[i]);
            if (ownNames.contains(box->objectName())) continue;
            // Each caption of the name is a label linked to the box; the
            // first caption names it on its own too.
            const QStringList linked = labelCaptionsOf(box);
            QVERIFY2(!linked.isEmpty(), qPrintable(box->objectName() + QStringLiteral(" has no label")));
            for (const QString& caption : linked)
                QVERIFY2(names[i].contains(caption), qPrintable(box->objectName() + QStringLiteral(": ") + caption));
        }
    }

    void printOptionGroupsNamed() {
        // The first two frames have their headings as labels over their top
        // edge; the third its own title.
        testing::Program p;
        p.show(win::Print);
        // The headings hold an accented letter and are read as UTF-8; the frames' object names are
        // plain ASCII.
        const struct {
            const char* frame;
            const char* name;
        } frames[] = {{"Frame1", "Qualità Stampa"}, {"Frame2", "Qualità testo"}, {"Frame3", "Aspetto stampa"}};
        for (const auto& f : frames) {
            QWidget* frame = p.control<QWidget>(win::Print, QLatin1String(f.frame));
            QVERIFY(frame);
            QCOMPARE(nameOf(frame), QString::fromUtf8(f.name));
        }
    }

    void toolbarPicturesAreButtons_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shows"); // empty: ends the program
        QTest::newRow("Picture5") << "Picture5"
                                  << "Help" << win::GeneralHelp;
        QTest::newRow("Picture8") << "Picture8"
                                  << "Diver" << win::DiverPanel;
        QTest::newRow("Picture4") << "Picture4"
                                  << "Nuova" << win::DiveEntry;
        QTest::newRow("Picture1") << "Picture1"
                                  << "Mostra" << win::DiveViewer;
        QTest::newRow("Picture7") << "Picture7"
                                  << "Analizza" << win::Analysis;
        QTest::newRow("Picture6") << "Picture6"
                                  << "Esci" << QString();
        QTest::newRow("Picture3 (the strip)") << "Picture3"
                                              << "Mostra" << win::DiveViewer;
    }
    void toolbarPicturesAreButtons() {
        // Its press action does what its click does.
        QFETCH(QString, picture);
        QFETCH(QString, name);
        QFETCH(QString, shows);
        testing::Program p;
        auto* pic = p.control<ui::PictureBox>(win::Main, picture);
        QVERIFY(pic);
        QAccessibleInterface* a = accessible(pic);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), name);
        QVERIFY(a->state().focusable);
        QAccessibleActionInterface* actions = a->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QSignalSpy ended(&p.registry, &shell::WindowRegistry::programEnded);
        actions->doAction(QAccessibleActionInterface::pressAction());
        if (shows.isEmpty()) {
            QTRY_COMPARE(ended.size(), 1);
        } else {
            QTRY_VERIFY(p.window(shows));
            QVERIFY(ended.isEmpty());
        }
        QVERIFY(p.messages().isEmpty());
    }

    void otherPicturesAreImages_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("banner") << win::Main << "Picture2"
                                << "Abissol Book";
        // The title band shows the words; the corner's gauge and the anchor, reached by Tab
        // as they are, are called by what they show.
        QTest::newRow("analysis title") << win::Analysis << "Picture1"
                                        << "Analisi immersioni";
        QTest::newRow("analysis Picture2") << win::Analysis << "Picture2"
                                           << "Profondimetro";
        QTest::newRow("analysis Picture3") << win::Analysis << "Picture3"
                                           << "Ancora";
    }
    void otherPicturesAreImages() {
        QFETCH(QString, window);
        QFETCH(QString, picture);
        QFETCH(QString, name);
        testing::Program p;
        p.show(window);
        auto* pic = p.control<ui::PictureBox>(window, picture);
        QVERIFY(pic);
        QAccessibleInterface* a = accessible(pic);
        QCOMPARE(a->role(), QAccessible::Graphic);
        QCOMPARE(a->text(QAccessible::Name), name);
        QVERIFY(!a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    void tabStopsAreNamed_data() {
        QTest::addColumn<QString>("window");
        for (const QString& window : win::All) QTest::newRow(qPrintable(window)) << window;
    }
    void tabStopsAreNamed() {
        // Wherever Tab stops, a screen reader says what is there.
        QFETCH(QString, window);
        testing::Program p;
        ui::Form* w = p.show(window);
        QVERIFY(w);
        QStringList unnamed;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (testing::isTabStop(c) && nameOf(c).trimmed().isEmpty()) unnamed.append(c->objectName());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void helpTextReadLineByLine_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("Form5") << win::GeneralHelp << windows::generalHelpPage().lines;
        QTest::newRow("Form8") << win::DiverHelp << windows::diverHelpPage().lines;
        QTest::newRow("form9") << win::EntryHelp << windows::entryHelpPage().lines;
    }
    void helpTextReadLineByLine() {
        // The lines the window draws are a text, one line each as it stands (the empty line
        // too), named by its heading and read before the button; each character is where
        // the window shows it. Nothing of it takes the focus or a click.
        QFETCH(QString, window);
        QFETCH(QStringList, lines);
        testing::Program p;
        ui::Form* w = p.show(window);
        QVERIFY(w);
        auto* written = w->findChild<ui::WrittenText*>();
        QVERIFY(written);
        QAccessibleInterface* a = accessible(written);
        QCOMPARE(a->role(), QAccessible::StaticText);
        QCOMPARE(a->text(QAccessible::Name), lines.first().trimmed());
        QCOMPARE(accessible(w)->indexOfChild(a), 0);
        QVERIFY(!a->state().focusable);
        QCOMPARE(written->focusPolicy(), Qt::NoFocus);
        QVERIFY(written->testAttribute(Qt::WA_TransparentForMouseEvents));

        QAccessibleTextInterface* text = a->textInterface();
        QVERIFY(text);
        const QString all = lines.join(QLatin1Char('\n'));
        QCOMPARE(text->characterCount(), int(all.size()));
        QCOMPARE(text->text(0, text->characterCount()), all);
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        int offset = 0;
        QRect previous;
        for (const QString& line : lines) {
            int start = -1, end = -1;
            QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end).remove(QLatin1Char('\n')),
                     line);
            QCOMPARE(start, offset);
            // The line's first letter: on the window, below the line before, and found again
            // where it stands.
            const qsizetype letter = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
            if (letter >= 0) {
                const QRect at = text->characterRect(offset + int(letter));
                QVERIFY2(onScreen.contains(at), qPrintable(line));
                QVERIFY2(at.top() >= previous.bottom(), qPrintable(line));
                QCOMPARE(text->offsetAtPoint(at.center()), offset + int(letter));
                previous = at;
            }
            offset += int(line.size()) + 1;
        }
        // Shown again, the window reads as it did.
        p.show(win::Main);
        p.show(window);
        QCOMPARE(text->text(0, -1), all);
    }

    void viewerChartDescribed_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("description"); // after the load
        QTest::addColumn<bool>("message");        // the load fails
        QTest::newRow("five depths") << QStringList{"6", "12", "18.5", "24", "20"}
                                     << "Minuto 3: 6 m; minuto 6: 12 m; minuto 9: 18.5 m; minuto 12: 24 m; "
                                        "minuto 15: 20 m. Profondità massima 24 m al minuto 12."
                                     << false;
        QTest::newRow("deepest twice, first said")
            << QStringList{"10", "15", "15", "5"}
            << "Minuto 3: 10 m; minuto 6: 15 m; minuto 9: 15 m; minuto 12: 5 m. Profondità massima 15 m al minuto 6."
            << false;
        // The first depth drawn is at minute 3, as on the chart.
        QTest::newRow("first cell empty")
            << QStringList{"", "9", "3"} << "Minuto 3: 9 m; minuto 6: 3 m. Profondità massima 9 m al minuto 3."
            << false;
        QTest::newRow("all thirty") << QStringList(30, QStringLiteral("7")) << [] {
            QStringList said;
            for (int k = 1; k <= 30; ++k) said.append(QStringLiteral("minuto %1: 7 m").arg(3 * k));
            said.first()[0] = QLatin1Char('M');
            return said.join(QStringLiteral("; ")) + QStringLiteral(". Profondità massima 7 m al minuto 3.");
        }() << false;
        // What is drawn before a depth that is no number.
        QTest::newRow("a text after two depths")
            << QStringList{"6", "12", "molto", "3"}
            << "Minuto 3: 6 m; minuto 6: 12 m. Profondità massima 12 m al minuto 6." << true;
        QTest::newRow("no depth") << QStringList{} << "" << true;
    }
    void viewerChartDescribed() {
        QFETCH(QStringList, cells);
        QFETCH(QString, description);
        QFETCH(bool, message);
        saveDive(QStringLiteral("prima"), {"30", "40"});
        saveDive(QStringLiteral("seconda"), cells);
        testing::Program p;
        QAccessibleInterface* chart = chartOf(p.show(win::DiveViewer));
        QVERIFY(chart);
        QCOMPARE(chart->role(), QAccessible::Chart);
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Profilo immersione"));
        QVERIFY(!chart->state().focusable);
        // The empty chart says nothing.
        QCOMPARE(chart->text(QAccessible::Description), QString());
        load(p, QStringLiteral("prima.dat"));
        QCOMPARE(chart->text(QAccessible::Description),
                 QStringLiteral("Minuto 3: 30 m; minuto 6: 40 m. Profondità massima 40 m al minuto 6."));
        load(p, QStringLiteral("seconda.dat"));
        QCOMPARE(chart->text(QAccessible::Description), description);
        QCOMPARE(!p.newMessages().isEmpty(), message);
        QVERIFY2(p.missing().isEmpty(), qPrintable(p.missing()));
    }

    void viewerChartKeptWhenNothingIsDrawn() {
        // A load that fails before the chart is drawn anew leaves it, and what it says, as it was.
        saveDive(QStringLiteral("prima"), {"30", "40"});
        testing::Program p;
        QAccessibleInterface* chart = chartOf(p.show(win::DiveViewer));
        QVERIFY(chart);
        load(p, QStringLiteral("prima.dat"));
        const QString said = chart->text(QAccessible::Description);
        QVERIFY(!said.isEmpty());
        p.control<ui::FileListBox>(win::DiveViewer, QStringLiteral("nomefile"))->setCurrentRow(-1);
        p.click(win::DiveViewer, QStringLiteral("Command2"));
        QCOMPARE(p.newMessages().size(), 1);
        QCOMPARE(chart->text(QAccessible::Description), said);
    }

    void analysisChartDescribed() {
        // The minutes of each band, as the bars show them; the labels beside the chart give
        // the air those minutes take, band by band.
        saveDive(QStringLiteral("prima"), {"5", "12"});
        saveDive(QStringLiteral("seconda"), {"18", "5", "57"});
        testing::Program p;
        ui::Form* w = p.show(win::Analysis);
        QAccessibleInterface* chart = chartOf(w);
        QVERIFY(chart);
        QCOMPARE(chart->role(), QAccessible::Chart);
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Permanenza alle varie profondità (minuti)"));
        QCOMPARE(chart->text(QAccessible::Description), QString());
        p.click(win::Analysis, QStringLiteral("Command2"));
        const QString said = chart->text(QAccessible::Description);
        QCOMPARE(said, QStringLiteral("0-10 metri: 6 minuti; 10-15 metri: 3 minuti; 15-20 metri: 3 minuti; "
                                      "20-25 metri: 0 minuti; 25-30 metri: 0 minuti; 30-35 metri: 0 minuti; "
                                      "35-40 metri: 0 minuti; 40-45 metri: 0 minuti; 45-50 metri: 0 minuti; "
                                      "50-55 metri: 0 minuti; 55-60 metri: 3 minuti."));
        const QList<int> litresPerMinute{25, 45, 55, 65, 75, 85, 95, 105, 115, 125, 135};
        const QStringList bands = said.chopped(1).split(QStringLiteral("; "));
        QCOMPARE(bands.size(), 11);
        for (int k = 1; k <= 11; ++k) {
            const int minutes = bands[k - 1].section(QLatin1Char(' '), 2, 2).toInt();
            QCOMPARE(p.control<QLabel>(win::Analysis, QStringLiteral("aria%1").arg(k))->text(),
                     QString::number(minutes * litresPerMinute[k - 1]));
        }
        QVERIFY2(p.missing().isEmpty(), qPrintable(p.missing()));
    }

    void blankButtonsAreNamed() {
        testing::Program p;
        for (int i = 1; i <= 4; ++i) {
            auto* b = p.control<QPushButton>(win::Main, QStringLiteral("Command%1").arg(i));
            QVERIFY(b);
            // With no text on the button, the name checked below cannot be taken from its caption.
            QVERIFY(b->text().isEmpty());
            QCOMPARE(accessible(b)->role(), QAccessible::Button);
            QCOMPARE(nameOf(b), QStringLiteral("Prossima utility %1").arg(i));
        }
    }

    void keysPressEveryButton_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Qt Test runs a _data function before init, when m_folder is empty, so the program opened
        // here to list the buttons needs a folder of its own.
        testing::WorkFolder folder;
        testing::Program p;
        for (const QString& window : win::All) {
            ui::Form* w = p.show(window);
            for (const QPushButton* b : w->findChildren<QPushButton*>()) {
                // Rows carry names, not pointers: these windows go away with p at the end of this
                // function, and the test finds the button again in its own program.
                QTest::addRow("%s %s Return", qPrintable(window), qPrintable(b->objectName()))
                    << window << b->objectName() << int(Qt::Key_Return) << int(Qt::NoModifier);
                QTest::addRow("%s %s Enter", qPrintable(window), qPrintable(b->objectName()))
                    << window << b->objectName() << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
            }
        }
    }
    void keysPressEveryButton() {
        // Return and Enter press the focused button, whatever it does.
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        testing::Program p;
        ui::Form* w = p.show(window);
        auto* b = p.control<QPushButton>(window, button);
        QVERIFY(b);
        QVERIFY(focus(w, b));
        QSignalSpy clicked(b, &QPushButton::clicked);
        // The key goes to whichever widget holds the focus, as a real key press would, and not
        // straight to the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one click: a key handled twice would count two and fail.
        QCOMPARE(clicked.size(), 1);
    }

    // Alt with a letter, in every window, its first text box focused: the
    // letter that one button's caption underlines presses that button; a
    // letter that two underline ("&Elimina" and "&Exit" in the viewer) moves
    // the focus to one of them and presses neither; any other letter (Alt+H
    // beside "Help", which has none; Alt+X) does nothing at all. None of
    // them types its letter into the box, where a save would keep it.
    void altLetters_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("buttons"); // those whose caption underlines the letter
        testing::WorkFolder folder;
        testing::Program p;
        for (const QString& window : win::All) {
            ui::Form* w = p.show(window);
            const QList<QLineEdit*> boxes = w->findChildren<QLineEdit*>();
            if (boxes.isEmpty()) continue;
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                const int key = Qt::Key_A + (letter - 'A');
                QStringList buttons;
                for (const QPushButton* b : w->findChildren<QPushButton*>())
                    if (QKeySequence::mnemonic(b->text()) == QKeySequence(Qt::ALT | Qt::Key(key)))
                        buttons.append(b->objectName());
                QTest::addRow("%s Alt+%c", qPrintable(window), letter)
                    << window << boxes.first()->objectName() << key << buttons;
            }
        }
    }
    void altLetters() {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(QStringList, buttons);
        testing::Program p;
        ui::Form* w = p.show(window);
        QLineEdit* b = p.box(window, box);
        QVERIFY(b);
        QVERIFY(focus(w, b));
        QStringList clicked;
        for (QPushButton* button : w->findChildren<QPushButton*>())
            connect(button, &QPushButton::clicked, this, [&clicked, button] { clicked.append(button->objectName()); });
        const QString before = b->text();
        QTest::keyClick(b, Qt::Key(key), Qt::AltModifier);
        QCOMPARE(b->text(), before);
        if (buttons.size() == 1) {
            QTRY_COMPARE(clicked, buttons);
        } else {
            QTest::qWait(50);
            QCOMPARE(clicked, QStringList());
            QCOMPARE(p.registry.openWindows(), (QStringList{win::Main, window}));
            QVERIFY(p.messages().isEmpty());
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (buttons.isEmpty())
                QCOMPARE(focused, b);
            else
                QVERIFY2(buttons.contains(focused->objectName()), qPrintable(focused->objectName()));
        }
    }

    void keysPressToolbarPictures_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shows"); // empty: ends the program
        const struct {
            const char* picture;
            QString shows;
        } pictures[] = {{"Picture5", win::GeneralHelp}, {"Picture8", win::DiverPanel}, {"Picture4", win::DiveEntry},
                        {"Picture1", win::DiveViewer},  {"Picture7", win::Analysis},   {"Picture6", QString()},
                        {"Picture3", win::DiveViewer}};
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                    {"Return", Qt::Key_Return, Qt::NoModifier},
                    {"Enter", Qt::Key_Enter, Qt::KeypadModifier}};
        // Seven pictures with three keys each make 21 rows, named like "Picture5 Space".
        for (const auto& pic : pictures)
            for (const auto& k : keys)
                QTest::addRow("%s %s", pic.picture, k.name)
                    << QString::fromLatin1(pic.picture) << int(k.key) << int(k.modifiers) << pic.shows;
    }
    void keysPressToolbarPictures() {
        QFETCH(QString, picture);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shows);
        testing::Program p;
        ui::Form* w = p.window(win::Main);
        auto* pic = p.control<ui::PictureBox>(win::Main, picture);
        QVERIFY(pic);
        QVERIFY(focus(w, pic));
        QSignalSpy ended(&p.registry, &shell::WindowRegistry::programEnded);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (shows.isEmpty()) {
            QCOMPARE(ended.size(), 1);
        } else {
            QVERIFY(p.window(shows));
            // The main window stays open beside the new one, and no further window may appear.
            QCOMPARE(p.registry.openWindows().size(), 2);
            QVERIFY(ended.isEmpty());
        }
        QVERIFY(p.messages().isEmpty());
    }

    void bannerTakesNoKeys() {
        // The banner is reached by Tab but reacts to nothing.
        testing::Program p;
        ui::Form* w = p.window(win::Main);
        auto* banner = p.control<ui::PictureBox>(win::Main, QStringLiteral("Picture2"));
        QVERIFY(banner);
        QVERIFY(focus(w, banner));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(banner, key);
        // The main window alone is still open: no key opened another window or closed this one.
        QCOMPARE(p.registry.openWindows(), QStringList{win::Main});
        QVERIFY(p.messages().isEmpty());
    }

private:
    // Optional, so that init can build a new folder for each row and cleanup can remove it while
    // the test object lives on.
    std::optional<testing::WorkFolder> m_folder;
};

QTEST_MAIN(AccessTest)
#include "tst_access.moc"

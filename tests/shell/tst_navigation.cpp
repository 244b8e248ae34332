// The window set (the frames are in tst_layouts): creation on first showing, one open step per
// creation, bringing forward, title-bar close, every transition between the windows, the door,
// the placeholder buttons.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "shell/registry.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/twips.h"

namespace {

// The program's registry, recording the name of every window asked for.
class RecordingRegistry : public shell::WindowRegistry {
public:
    void show(const QString& name) override {
        if (onShow) onShow();
        asked.append(name);
        shell::WindowRegistry::show(name);
    }
    QStringList asked;
    std::function<void()> onShow; // runs before each showing
    QList<QStringList> messagesAtShow;
};

// A window that counts how often its open step ran.
class CountingForm : public ui::Form {
public:
    CountingForm(ui::Navigator& n, int& opens)
        : ui::Form(
              {QStringLiteral("FormX"), QStringLiteral("X"), {3000, 3000}, {0, 0}, ui::BorderStyle::Sizable, Qt::white},
              n),
          m_opens(opens) {}
    void open() override { ++m_opens; }

private:
    int& m_opens;
};

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void showTwiceGivesOneWindowAndOneOpenStep() {
        int opens = 0;
        shell::WindowRegistry r;
        r.add(QStringLiteral("FormX"), [&opens](ui::Navigator& n) { return new CountingForm(n, opens); });
        r.show(QStringLiteral("FormX"));
        ui::Form* first = r.window(QStringLiteral("FormX"));
        r.show(QStringLiteral("FormX"));
        QCOMPARE(r.window(QStringLiteral("FormX")), first);
        QCOMPARE(opens, 1);
        QCOMPARE(r.openWindows(), QStringList{QStringLiteral("FormX")});
    }

    void titleBarCloseThenShowMakesAFreshWindow() {
        int opens = 0;
        shell::WindowRegistry r;
        r.add(QStringLiteral("FormX"), [&opens](ui::Navigator& n) { return new CountingForm(n, opens); });
        r.show(QStringLiteral("FormX"));
        QPointer<ui::Form> first = r.window(QStringLiteral("FormX"));
        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QVERIFY(!r.window(QStringLiteral("FormX")));
        r.show(QStringLiteral("FormX"));
        QVERIFY(r.window(QStringLiteral("FormX")));
        QCOMPARE(opens, 2);
    }

    void unknownNameWarnsAndShowsNothing() {
        shell::WindowRegistry r;
        QTest::ignoreMessage(QtWarningMsg, "No window is named \"Form99\"");
        r.show(QStringLiteral("Form99"));
        QVERIFY(r.openWindows().isEmpty());
    }

    // Every click that leads to another window, in one table: the target
    // comes to the front (created on its first showing), the window left
    // stays open behind it with what it shows, and nothing is written. An
    // exit shows its fixed window even when that window was never shown yet.
    // Controls that stay in their window are rows without a target.
    void transitions_data() {
        namespace w = ui::window;
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("to");      // empty: no window is shown
        QTest::addColumn<QString>("message"); // shown before the target comes forward
        const auto row = [](const QString& from, const char* control, const QString& to, const QString& message = {}) {
            QTest::addRow("%s %s", qPrintable(from), control) << from << QString::fromLatin1(control) << to << message;
        };
        row(w::Main, "Picture5", w::GeneralHelp);           // question mark, "Help"
        row(w::Main, "Picture8", w::DiverPanel);            // diver, "Diver"
        row(w::Main, "Picture4", w::DiveEntry);             // hand writing, "Nuova"
        row(w::Main, "Picture1", w::DiveViewer);            // line chart, "Mostra"
        row(w::Main, "Picture7", w::Analysis);              // bar chart, "Analizza"
        row(w::Main, "Picture3", w::DiveViewer);            // the strip along the bottom
        row(w::DiverPanel, "Command1", w::Main);            // "&EXIT"
        row(w::DiverPanel, "Command2", w::PersonalEditor);  // "&Cambia dati personali"
        row(w::DiverPanel, "Command3", w::EquipmentEditor); // "Cambia &attrezzature"
        row(w::DiverPanel, "Command4", w::DiverHelp);       // "?"
        row(w::EquipmentEditor, "Command2", w::DiverPanel); // "&Exit"
        row(w::PersonalEditor, "Command2", w::DiverPanel);  // "&Exit"
        row(w::GeneralHelp, "Command1", w::Main);           // "&EXIT"
        row(w::DiveEntry, "Command1", w::Main);             // "&Exit"
        row(w::DiveEntry, "Command3", w::EntryHelp);        // "Help"
        row(w::DiveViewer, "Command1", w::Main);            // "&Exit"
        row(w::DiveViewer, "Command3", w::Print);           // "&Stampa"
        row(w::DiverHelp, "Command1", w::DiverPanel);       // "&Exit"
        // "&Stampa" with no dive loaded: its failure, then the viewer.
        row(w::Print, "Command1", w::DiveViewer, QStringLiteral(" Scegli il file con il mouse "));
        row(w::Print, "Command2", w::DiveViewer);    // "&Annulla"
        row(w::EntryHelp, "Command1", w::DiveEntry); // " &Exit"
        row(w::Analysis, "Command1", w::Main);       // "&Exit"
        row(w::Analysis, "Picture1", QString());
        row(w::Analysis, "Picture2", QString());
        row(w::Analysis, "Picture3", QString());
    }
    void transitions() {
        QFETCH(QString, from);
        QFETCH(QString, control);
        QFETCH(QString, to);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        RecordingRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        r.show(from);
        ui::Form* left = r.window(from);
        QVERIFY(left);
        QWidget* c = left->findChild<QWidget*>(control);
        QVERIFY(c);
        r.asked.clear();
        const qsizetype before = messages.messages().size();
        r.onShow = [&] { r.messagesAtShow.append(messages.messages().mid(before)); };
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));

        const QStringList expected = message.isEmpty() ? QStringList() : QStringList{message};
        QCOMPARE(messages.messages().mid(before), expected);
        QCOMPARE(r.asked, to.isEmpty() ? QStringList() : QStringList{to});
        if (!to.isEmpty()) {
            QCOMPARE(r.messagesAtShow, QList<QStringList>{expected});
            ui::Form* target = r.window(to);
            QVERIFY(target);
            QVERIFY(target->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), target);
        }
        QCOMPARE(r.window(from), left); // the window left stays open behind
        QVERIFY(left->isVisible());
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    void doorEndsTheProgram() {
        testing::WorkFolder folder;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        r.show(ui::window::DiveEntry);
        QSignalSpy ended(&r, &shell::WindowRegistry::programEnded);
        QTest::mouseClick(r.window(ui::window::Main)->findChild<QWidget*>(QStringLiteral("Picture6")), Qt::LeftButton,
                          {}, QPoint(5, 5));
        QCOMPARE(ended.size(), 1);
        QVERIFY(QDir().entryList(QDir::Files).isEmpty()); // nothing written
    }

    void placeholderButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("Command1") << "Command1"
                                  << " Prossima utility ";
        QTest::newRow("Command2") << "Command2"
                                  << "Prossima utility ";
        QTest::newRow("Command3") << "Command3"
                                  << "Prossima utility ";
        QTest::newRow("Command4") << "Command4"
                                  << "Prossima utility ";
    }
    void placeholderButtons() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        QTest::mouseClick(r.window(ui::window::Main)->findChild<QWidget*>(button), Qt::LeftButton);
        QCOMPARE(messages.messages(), QStringList{message});
        QCOMPARE(r.openWindows(), QStringList{ui::window::Main});
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"

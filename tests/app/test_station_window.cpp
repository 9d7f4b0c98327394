// The station window ("Výrobní test") on the main window's session against the simulator
// as a loopback jig: live steps and verdicts, records, stops, prompts and the history.
#include "test_main_fixture.h"

#include "app/station/ufStation.h"
#include "app/station/ufStationHistory.h"
#include "records/uRecordStore.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using namespace std::chrono_literals;

std::string SamplePlan() { return qEnvironmentVariable("VALDRIX_SOURCE_DIR").toStdString() + "/examples/loopback.toml"; }

class StationWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Each test keeps the station's store of its own.
        FOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", ConfigDir.filePath(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        qputenv("XDG_DATA_HOME", FOldData);
    }

    // The station window on the main window connected to the simulator (and its RS-485
    // test link when `rs485`), with the plan loaded.
    TfStation& OpenStation(const TSimulator& sim, const std::string& plan, bool rs485 = true)
    {
        OpenWindows();
        ConnectTo(sim.Connection());
        if (rs485) ConfirmDialogWith(sim.RS485Connection(), QStringLiteral("btnRS485Connect"));
        Main().btnStationClick();
        TfStation& station = *Main().StationWindow();
        EXPECT_TRUE(station.LoadPlan(QString::fromStdString(plan)));
        return station;
    }
    template <class T>
    static T* In(const TfStation& station, const char* name)
    {
        T* control = station.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Scans the unit's id as a barcode reader does: its characters, then Enter.
    static void Scan(TfStation& station, const char* unit)
    {
        auto* field = In<QLineEdit>(station, "edtUnit");
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(unit));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(station.Running());
    }
    static void WaitEnd(const TfStation& station, std::chrono::milliseconds timeout = 60s)
    {
        ASSERT_TRUE(PumpUntil([&] { return !station.Running(); }, timeout));
    }
    // The measurement rows (step / measurement) of the tree with this verdict.
    static QStringList RowsWith(const TfStation& station, const char* verdict)
    {
        QStringList rows;
        const QTreeWidget* tree = In<QTreeWidget>(station, "tvSteps");
        for (int s = 0; s < tree->topLevelItemCount(); ++s)
            for (int m = 0; m < tree->topLevelItem(s)->childCount(); ++m) {
                const QTreeWidgetItem* item = tree->topLevelItem(s)->child(m);
                if (item->text(TStationRunView::ColumnVerdict) == QLatin1String(verdict))
                    rows << tree->topLevelItem(s)->text(0) + QStringLiteral(" / ") + item->text(0);
            }
        return rows;
    }
    // The measurement row of this name (as the window shows it).
    static const QTreeWidgetItem* Row(const TfStation& station, const QString& name)
    {
        const QTreeWidget* tree = In<QTreeWidget>(station, "tvSteps");
        for (int s = 0; s < tree->topLevelItemCount(); ++s)
            for (int m = 0; m < tree->topLevelItem(s)->childCount(); ++m)
                if (tree->topLevelItem(s)->child(m)->text(0) == name) return tree->topLevelItem(s)->child(m);
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    // Whether the column's text of the row shows whole within the tree's view.
    static bool Fits(const QTreeWidget& tree, const QTreeWidgetItem& item, int column)
    {
        const int needed = tree.fontMetrics().horizontalAdvance(item.text(column));
        const int left = tree.header()->sectionViewportPosition(column);
        return tree.columnWidth(column) > needed && left >= 0 && left + needed < tree.viewport()->width();
    }
    static nlohmann::json Record(const TfStation& station)
    {
        std::ifstream file(station.LastRecordPath());
        return nlohmann::json::parse(file, nullptr, false);
    }

    QByteArray FOldData;
};

} // namespace

TEST_F(StationWindowTest, APassingRunFillsTheStepsAndIsRecordedAndStored)
{
    TSimulator sim({"--jig", "loopback"}, false);
    ASSERT_TRUE(sim.Ready());
    TfStation& station = OpenStation(sim, SamplePlan());
    EXPECT_EQ(station.focusWidget(), In<QLineEdit>(station, "edtUnit"));
    Scan(station, "A1234");
    WaitEnd(station);

    EXPECT_EQ(station.LastVerdict(), TVerdict::Pass) << In<QLabel>(station, "lblStatus")->text().toStdString();
    EXPECT_EQ(In<QLabel>(station, "lblVerdict")->text(), QStringLiteral("PASS"));
    const QTreeWidget* steps = In<QTreeWidget>(station, "tvSteps");
    EXPECT_EQ(steps->topLevelItemCount(), 9);
    EXPECT_GT(RowsWith(station, "PASS").size(), 30);
    EXPECT_TRUE(RowsWith(station, "FAIL").isEmpty());
    EXPECT_EQ(steps->topLevelItem(0)->child(0)->foreground(TStationRunView::ColumnVerdict).color(),
              VerdictColour(TVerdict::Pass));

    const nlohmann::json record = Record(station);
    ASSERT_FALSE(record.is_discarded()) << station.LastRecordPath();
    EXPECT_EQ(record["verdict"], "PASS");
    EXPECT_EQ(record["unit"]["id"], "A1234");
    TRecordStore store;
    std::string error;
    ASSERT_TRUE(store.Open(TRecordsLocation::File(station.LocalStore()), error)) << error;
    EXPECT_TRUE(store.Record(record["id"].get<std::string>()));
    // The last runs list it, and the unit field waits for the next scan.
    const QTreeWidget* last = In<QTreeWidget>(station, "tvLastRuns");
    ASSERT_TRUE(PumpUntil([&] { return last->topLevelItemCount() == 1; }));
    EXPECT_EQ(last->topLevelItem(0)->text(2), QStringLiteral("A1234"));
    EXPECT_EQ(station.focusWidget(), In<QLineEdit>(station, "edtUnit"));
}

TEST_F(StationWindowTest, AStuckInputFailsExactlyItsMeasurement)
{
    TSimulator sim({"--jig", "loopback", "--jig-fault", "stuck-input:3"}, false);
    ASSERT_TRUE(sim.Ready());
    TfStation& station = OpenStation(sim, SamplePlan());
    Scan(station, "B7");
    WaitEnd(station);
    EXPECT_EQ(station.LastVerdict(), TVerdict::Fail);
    EXPECT_EQ(In<QLabel>(station, "lblVerdict")->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(RowsWith(station, "FAIL"), QStringList{QStringLiteral("Digitální výstupy a vstupy / DO3 -> DI3")});
    // The runner's texts in the window's language (the record keeps them English).
    const QTreeWidgetItem* stuck = Row(station, QStringLiteral("DO3 -> DI3"));
    ASSERT_TRUE(stuck);
    EXPECT_EQ(stuck->text(TStationRunView::ColumnUnit), QStringLiteral("chybných vstupů"));
    EXPECT_EQ(stuck->text(TStationRunView::ColumnDetail), QStringLiteral("DI3 rozepnut"));
    EXPECT_EQ(Row(station, QStringLiteral("výrobek"))->text(TStationRunView::ColumnValue), QStringLiteral("Valdrix"));
    EXPECT_EQ(Record(station)["steps"][1]["measurements"][2]["detail"], "DI3 off");
}

// A stop, or the module lost, ends the run at once with its record; the run then sends
// nothing more (its record and its steps stay as they were).
TEST_F(StationWindowTest, AStopOrALostModuleEndsTheRunAtOnce)
{
    const struct {
        const char* Name;
        bool Kill;
        TVerdict Verdict;
    } cases[] = {{"Stop", false, TVerdict::Aborted}, {"module killed", true, TVerdict::Error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimulator sim({"--jig", "loopback"}, false);
        ASSERT_TRUE(sim.Ready());
        TfStation& station = OpenStation(sim, SamplePlan());
        Scan(station, "C1");
        // The clock step waits a second on the module's clock.
        const QTreeWidget* steps = In<QTreeWidget>(station, "tvSteps");
        ASSERT_TRUE(PumpUntil([&] { return steps->topLevelItemCount() == 6; }, 30s));
        if (c.Kill)
            sim.Kill();
        else
            In<QPushButton>(station, "btnStop")->click();
        WaitEnd(station, 5s);
        EXPECT_EQ(station.LastVerdict(), c.Verdict);
        EXPECT_EQ(In<QLabel>(station, "lblVerdict")->text(), QString::fromLatin1(VerdictText(c.Verdict)));
        const nlohmann::json record = Record(station);
        ASSERT_FALSE(record.is_discarded());
        EXPECT_EQ(record["verdict"], VerdictText(c.Verdict));
        EXPECT_EQ(record["steps"].size(), 6u);
        if (!c.Kill) EXPECT_EQ(steps->topLevelItem(5)->text(TStationRunView::ColumnDetail), QStringLiteral("zastaveno"));
        QTest::qWait(500);
        EXPECT_EQ(Record(station), record);
        EXPECT_EQ(steps->topLevelItemCount(), 6);
        CloseWindows();
    }
}

TEST_F(StationWindowTest, PromptsAreAnsweredInADialogAndTheHistoryAndTheWaitingRunsAreShown)
{
    const QString plan = ConfigDir.filePath(QStringLiteral("prompt.toml"));
    QFile file(plan);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[plan]\nname = \"Výzva\"\nversion = \"1\"\n\n[[step]]\nkind = \"prompt\"\nname = \"Napětí\"\n"
               "text = \"Připojte 5,000 V na AI1 a potvrďte\"\n");
    file.close();
    TSimulator sim({"--jig", "loopback"}, false);
    ASSERT_TRUE(sim.Ready());
    TfStation& station = OpenStation(sim, plan.toStdString(), false);
    In<QLineEdit>(station, "edtOperator")->setText(QStringLiteral("Nováková"));
    In<QLineEdit>(station, "edtStation")->setText(QStringLiteral("S1"));
    // A shared store nobody answers for: the runs wait, and the window says so.
    const QString shared = QStringLiteral("postgresql://tester:secret@127.0.0.1:1/line");
    In<QLineEdit>(station, "edtShared")->setText(shared);
    station.btnSharedClick();

    for (const char* button : {"btnConfirm", "btnAbort"}) {
        Scan(station, "P1");
        ASSERT_TRUE(PumpUntil([&] { return station.Prompt() != nullptr; }));
        EXPECT_EQ(station.Prompt()->text(), QStringLiteral("Připojte 5,000 V na AI1 a potvrďte"));
        station.Prompt()->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        WaitEnd(station);
    }
    EXPECT_EQ(station.LastVerdict(), TVerdict::Aborted);
    EXPECT_EQ(In<QTreeWidget>(station, "tvSteps")->topLevelItem(0)->text(TStationRunView::ColumnVerdict),
              QStringLiteral("ABORTED"));

    // Today one run of the two passed.
    In<QTabWidget>(station, "tabPages")->setCurrentWidget(&station.History());
    station.show();
    TfStationHistory& history = station.History();
    ASSERT_TRUE(PumpUntil([&] { return history.Shown() > 0 && !history.Yields().empty(); }));
    ASSERT_EQ(history.Yields().size(), 1u);
    EXPECT_EQ(history.Yields()[0].Runs, 2);
    const auto* series = qobject_cast<QBarSeries*>(
        history.findChild<QChartView*>(QStringLiteral("chvHistoryYield"))->chart()->series().value(0));
    ASSERT_TRUE(series && series->count() == 1);
    EXPECT_EQ(series->barSets()[0]->at(0), 50.0);
    EXPECT_EQ(history.findChild<QTreeWidget*>(QStringLiteral("tvHistoryRuns"))->topLevelItemCount(), 2);
    const QLabel* waiting = In<QLabel>(station, "lblWaiting");
    EXPECT_TRUE(PumpUntil([&] { return waiting->text() == QStringLiteral("Čeká na odeslání: 2"); }))
        << waiting->text().toStdString();
    EXPECT_TRUE(waiting->toolTip().startsWith(QStringLiteral("Sdílené záznamy nejsou dostupné: ")))
        << waiting->toolTip().toStdString();

    // The plan, the operator and the station are remembered.
    CloseWindows();
    OpenWindows();
    Main().btnStationClick();
    TfStation& again = *Main().StationWindow();
    EXPECT_EQ(In<QLineEdit>(again, "edtPlan")->text(), plan);
    EXPECT_EQ(In<QLineEdit>(again, "edtOperator")->text(), QStringLiteral("Nováková"));
    EXPECT_EQ(In<QLineEdit>(again, "edtStation")->text(), QStringLiteral("S1"));
    EXPECT_EQ(In<QLineEdit>(again, "edtShared")->text(), shared);
}

// What a new user meets: no plan, a broken plan, no module.
TEST_F(StationWindowTest, StartSaysWhyItCannotRun)
{
    const QString broken = ConfigDir.filePath(QStringLiteral("broken.toml"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[plan]\nname = \"X\"\nversion = \"1\"\n[[step]]\nkind = \"nonsense\"\n");
    file.close();
    OpenWindows();
    Main().btnStationClick();
    TfStation& station = *Main().StationWindow();
    In<QPushButton>(station, "btnStart")->click();
    EXPECT_FALSE(station.LoadPlan(broken));
    In<QPushButton>(station, "btnStart")->click();
    EXPECT_TRUE(station.LoadPlan(QString::fromStdString(SamplePlan())));
    In<QLineEdit>(station, "edtOperator")->setText(QString(129, QChar(0x17D)));
    In<QPushButton>(station, "btnStart")->click();
    In<QLineEdit>(station, "edtOperator")->setText(QString(128, QChar(0x17D)));
    In<QPushButton>(station, "btnStart")->click();
    EXPECT_FALSE(station.Running());
    ASSERT_EQ(Messages.size(), 5) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Messages[0], QStringLiteral("Nejdřív vyberte plán testu."));
    EXPECT_TRUE(Messages[1].contains(broken + QStringLiteral(":5:8: step 1: unknown kind"))) << Messages[1].toStdString();
    EXPECT_EQ(Messages[2], QStringLiteral("Nejdřív vyberte plán testu."));
    EXPECT_EQ(Messages[3], QStringLiteral("Operátor: nejvýše 128 znaků."));
    EXPECT_TRUE(Messages[4].startsWith(QStringLiteral("Modul není připojen."))) << Messages[4].toStdString();
}

// "Vybrat…" leaves the focus in the unit field, so a scanned id and Enter start the run.
TEST_F(StationWindowTest, ChoosingAPlanPutsTheFocusOnTheUnitField)
{
    OpenWindows();
    Main().btnStationClick();
    TfStation& station = *Main().StationWindow();
    auto* choose = In<QPushButton>(station, "btnPlan");
    choose->setFocus();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
                dialog->selectFile(QString::fromStdString(SamplePlan()));
                QMetaObject::invokeMethod(dialog, "accept");
            }
    });
    answer.start(20);
    choose->click();
    answer.stop();
    EXPECT_EQ(In<QLineEdit>(station, "edtPlan")->text(), QString::fromStdString(SamplePlan()));
    EXPECT_EQ(station.focusWidget(), In<QLineEdit>(station, "edtUnit"));
}

// A module's windows-1250 identification and a Czech operator typed in UTF-8 are stored
// and shown as the same letters; the columns show their texts whole (an RS-485 answer,
// a measurement that fails most).
TEST_F(StationWindowTest, CzechLettersAreStoredAndShownRightAndColumnsFit)
{
    const QFont font = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    TSimulator sim({"--jig", "loopback", "--identification", "Valdrix ; v 1.0 ; SIM \\xC8", "--jig-fault", "analog:2"},
                   false);
    ASSERT_TRUE(sim.Ready());
    // The sample plan, going on past the failed analog step to the RS-485 one.
    QFile sample(QString::fromStdString(SamplePlan()));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QString plan = ConfigDir.filePath(QStringLiteral("continuing.toml"));
    QFile continuing(plan);
    ASSERT_TRUE(continuing.open(QIODevice::WriteOnly));
    continuing.write(sample.readAll().replace("continue_on_fail = false", "continue_on_fail = true"));
    continuing.close();
    TfStation& station = OpenStation(sim, plan.toStdString());
    station.show();
    auto* operatorField = In<QLineEdit>(station, "edtOperator");
    operatorField->clear();
    // Typed as a Czech keyboard does: key events carrying their letters.
    for (const QChar letter : QStringLiteral("Žofie Nováková")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(operatorField, &press);
    }
    Scan(station, "U1250");
    WaitEnd(station);
    EXPECT_EQ(station.LastVerdict(), TVerdict::Fail) << In<QLabel>(station, "lblStatus")->text().toStdString();
    const nlohmann::json record = Record(station);
    ASSERT_FALSE(record.is_discarded()) << station.LastRecordPath();
    EXPECT_EQ(record["unit"]["identification"], "Valdrix ; v 1.0 ; SIM Č");
    EXPECT_EQ(record["operator"], "Žofie Nováková");
    TRecordStore store;
    std::string error;
    ASSERT_TRUE(store.Open(TRecordsLocation::File(station.LocalStore()), error)) << error;
    const std::optional<nlohmann::json> stored = store.Record(record["id"].get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["unit"]["identification"], "Valdrix ; v 1.0 ; SIM Č");
    const QTreeWidget* last = In<QTreeWidget>(station, "tvLastRuns");
    ASSERT_TRUE(PumpUntil([&] { return last->topLevelItemCount() == 1; }));
    EXPECT_EQ(last->topLevelItem(0)->text(5), QStringLiteral("Žofie Nováková"));

    const QTreeWidgetItem* answer = Row(station, QStringLiteral("odpověď RS-485 z adresy 50"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Fits(*In<QTreeWidget>(station, "tvSteps"), *answer, TStationRunView::ColumnValue));
    In<QTabWidget>(station, "tabPages")->setCurrentWidget(&station.History());
    const auto* failing = station.History().findChild<QTreeWidget*>(QStringLiteral("tvHistoryFailing"));
    ASSERT_TRUE(PumpUntil([&] { return failing->topLevelItemCount() == 3; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(failing->topLevelItem(i)->text(2).startsWith(QStringLiteral("AO2 -> AI2 při ")));
        EXPECT_TRUE(Fits(*failing, *failing->topLevelItem(i), 2)) << failing->topLevelItem(i)->text(2).toStdString();
    }
    QApplication::setFont(font);
}

// The prompt of a calibration against the operator's reference, and why the step ended,
// in the window's language.
TEST_F(StationWindowTest, TheCalibrationPromptAndTheRunnersTextsAreInTheWindowsLanguage)
{
    const QString plan = ConfigDir.filePath(QStringLiteral("reference.toml"));
    QFile file(plan);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[plan]\nname = \"R\"\nversion = \"1\"\n\n[[step]]\nkind = \"calibration\"\ninput = 1\n"
               "applied = 5.0\ndivisions = 10000\nreference = \"operator\"\ncoefficient = { low = 1 }\ntolerance = 0.1\n");
    file.close();
    const struct {
        TTesterLanguage Language;
        const char* Prompt;
        const char* Detail;
    } cases[] = {
        {TTesterLanguage::Czech, "Připojte 5,000 V na AI1 a potvrďte", "operátor test přerušil"},
        {TTesterLanguage::English, "Apply 5.000 V to AI1 and confirm", "the operator aborted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Prompt);
        InstallTesterLanguage(c.Language);
        TSimulator sim({"--jig", "loopback"}, false);
        ASSERT_TRUE(sim.Ready());
        TfStation& station = OpenStation(sim, plan.toStdString(), false);
        Scan(station, "R1");
        ASSERT_TRUE(PumpUntil([&] { return station.Prompt() != nullptr; }));
        EXPECT_EQ(station.Prompt()->text(), QString::fromUtf8(c.Prompt));
        station.Prompt()->findChild<QPushButton*>(QStringLiteral("btnAbort"))->click();
        WaitEnd(station);
        EXPECT_EQ(In<QTreeWidget>(station, "tvSteps")->topLevelItem(0)->text(TStationRunView::ColumnDetail),
                  QString::fromUtf8(c.Detail));
        CloseWindows();
    }
    InstallTesterLanguage(TTesterLanguage::Czech);
}

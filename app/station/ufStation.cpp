// The station window's life: its controls, its settings, the shipper to the shared store.
#include "app/station/ufStation.h"

#include "app/station/ufStationHistory.h"
#include "records/uRecordShipper.h"
#include "session/uValdrixSession.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QLineEdit* NewField(QWidget* parent, const char* name, const std::string& text = {})
{
    auto* field = new QLineEdit(QString::fromStdString(text), parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

// A shipper in the middle of a send finishes it on a thread of the pool, not here.
void EndInBackground(std::unique_ptr<TRecordShipper> shipper)
{
    if (shipper) QThreadPool::globalInstance()->start([shipper = std::shared_ptr<TRecordShipper>(std::move(shipper))] {});
}

} // namespace

TfStation::TfStation(TValdrixSession& session, TStationConfig config, QWidget* parent)
    : QWidget(parent, Qt::Window), FSession(session), FConfig(std::move(config)),
      FBox(std::make_shared<TPostBox>(this))
{
    setObjectName(QStringLiteral("fStation"));
    setWindowTitle(tr("Výrobní test"));
    tabPages = new QTabWidget(this);
    tabPages->setObjectName(QStringLiteral("tabPages"));
    tabPages->addTab(CreateRunTab(), tr("Test"));
    FHistory = new TfStationHistory([this] { return LocalStore(); }, tabPages);
    tabPages->addTab(FHistory, tr("Historie"));
    tabPages->addTab(CreateSettingsTab(), tr("Nastavení"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWaiting = new QLabel(this);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    auto* status = new QHBoxLayout;
    status->addWidget(lblStatus, 1);
    status->addWidget(lblWaiting);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabPages, 1);
    layout->addLayout(status);
    resize(940, 680);

    tmrWaiting = new QTimer(this);
    tmrWaiting->setInterval(WaitingInterval);
    connect(tmrWaiting, &QTimer::timeout, this, &TfStation::ShowWaiting);
    tmrWaiting->start();
    connect(&FSession, &TValdrixSession::LinksChanged, this, &TfStation::UpdateControls);
    StartShipper();
    if (!FConfig.Plan.empty()) LoadPlan(QString::fromStdString(FConfig.Plan));
    RefreshLastRuns();
    UpdateControls();
}

TfStation::~TfStation()
{
    FBox->Close();
    if (FRunning) FSession.StopActions();
    EndInBackground(std::move(FShipper));
}

QWidget* TfStation::CreateRunTab()
{
    auto* page = new QWidget;
    edtPlan = NewField(page, "edtPlan");
    edtPlan->setReadOnly(true);
    btnPlan = NewButton(page, "btnPlan", tr("Vybrat…"));
    edtUnit = NewField(page, "edtUnit");
    edtOperator = NewField(page, "edtOperator", FConfig.Operator);
    edtStation = NewField(page, "edtStation", FConfig.Station);
    auto* fields = new QGridLayout;
    fields->addWidget(BuddyLabel(tr("Plán:"), edtPlan), 0, 0);
    fields->addWidget(edtPlan, 0, 1, 1, 3);
    fields->addWidget(btnPlan, 0, 4);
    fields->addWidget(BuddyLabel(tr("Jednotka:"), edtUnit), 1, 0);
    fields->addWidget(edtUnit, 1, 1, 1, 3);
    fields->addWidget(BuddyLabel(tr("Operátor:"), edtOperator), 2, 0);
    fields->addWidget(edtOperator, 2, 1);
    fields->addWidget(BuddyLabel(tr("Stanice:"), edtStation), 2, 2);
    fields->addWidget(edtStation, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    btnStart = NewButton(page, "btnStart", tr("Start"));
    btnStop = NewButton(page, "btnStop", tr("Stop"));
    for (QPushButton* button : {btnStart, btnStop}) button->setMinimumSize(120, 40);
    lblVerdict = new QLabel(page);
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    QFont large = lblVerdict->font();
    large.setPointSize(28);
    large.setBold(true);
    lblVerdict->setFont(large);
    lblVerdict->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    buttons->addWidget(lblVerdict);

    tvSteps = new QTreeWidget(page);
    tvSteps->setObjectName(QStringLiteral("tvSteps"));
    FRunView = std::make_unique<TStationRunView>(tvSteps);
    tvLastRuns = new QTreeWidget(page);
    tvLastRuns->setObjectName(QStringLiteral("tvLastRuns"));
    SetUpRunList(tvLastRuns);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(tvSteps, 3);
    layout->addWidget(new QLabel(tr("Poslední běhy:"), page));
    layout->addWidget(tvLastRuns, 1);

    connect(btnPlan, &QPushButton::clicked, this, &TfStation::btnPlanClick);
    connect(btnStart, &QPushButton::clicked, this, &TfStation::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TfStation::btnStopClick);
    // A barcode reader types the unit's id and Enter.
    connect(edtUnit, &QLineEdit::returnPressed, this, &TfStation::btnStartClick);
    return page;
}

QWidget* TfStation::CreateSettingsTab()
{
    auto* page = new QWidget;
    edtShared = NewField(page, "edtShared", FConfig.SharedRecords);
    edtShared->setPlaceholderText(QStringLiteral("postgresql://user:password@server:5432/records"));
    btnShared = NewButton(page, "btnShared", tr("Použít"));
    edtRecordFolder = NewField(page, "edtRecordFolder", RecordFolder());
    edtRecordFolder->setReadOnly(true);
    btnRecordFolder = NewButton(page, "btnRecordFolder", tr("Vybrat…"));
    auto* store = NewField(page, "edtLocalStore", LocalStore());
    store->setReadOnly(true);
    auto* grid = new QGridLayout(page);
    grid->addWidget(BuddyLabel(tr("Sdílené záznamy (PostgreSQL):"), edtShared), 0, 0);
    grid->addWidget(edtShared, 0, 1);
    grid->addWidget(btnShared, 0, 2);
    grid->addWidget(BuddyLabel(tr("Složka souborů záznamů:"), edtRecordFolder), 1, 0);
    grid->addWidget(edtRecordFolder, 1, 1);
    grid->addWidget(btnRecordFolder, 1, 2);
    grid->addWidget(BuddyLabel(tr("Záznamy stanice:"), store), 2, 0);
    grid->addWidget(store, 2, 1);
    auto* note = new QLabel(tr("Každý běh se nejdřív uloží do záznamů stanice; do sdílených záznamů se odešle, "
                               "jakmile je server dostupný."),
                            page);
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    connect(btnShared, &QPushButton::clicked, this, &TfStation::btnSharedClick);
    connect(edtShared, &QLineEdit::returnPressed, this, &TfStation::btnSharedClick);
    connect(btnRecordFolder, &QPushButton::clicked, this, &TfStation::btnRecordFolderClick);
    return page;
}

TStationConfig TfStation::Config() const
{
    TStationConfig config = FConfig;
    config.Operator = edtOperator->text().toStdString();
    config.Station = edtStation->text().toStdString();
    return config;
}

std::string TfStation::LocalStore() const { return DefaultLocalRecordsPath(); }

std::string TfStation::RecordFolder() const
{
    if (!FConfig.RecordFolder.empty()) return FConfig.RecordFolder;
    return (std::filesystem::path(LocalStore()).parent_path() / "records").string();
}

void TfStation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    edtUnit->setFocus();
}

void TfStation::closeEvent(QCloseEvent* event)
{
    // A run does not go on unseen: it ends ABORTED, with its record.
    if (FRunning) FSession.StopActions();
    event->accept();
}

void TfStation::UpdateControls()
{
    btnStart->setEnabled(!FRunning);
    btnStop->setEnabled(FRunning);
    btnPlan->setEnabled(!FRunning);
    for (QLineEdit* field : {edtUnit, edtOperator, edtStation}) field->setReadOnly(FRunning);
}

void TfStation::ShowStatus(const QString& text, bool problem)
{
    lblStatus->setText(text);
    lblStatus->setStyleSheet(problem ? QStringLiteral("color: #c80000") : QString());
}

void TfStation::btnSharedClick()
{
    FConfig.SharedRecords = edtShared->text().trimmed().toStdString();
    StartShipper();
    if (FConfig.SharedRecords.empty())
        ShowStatus(tr("Sdílené záznamy: žádné; běhy zůstávají v záznamech stanice."), false);
}

void TfStation::btnRecordFolderClick()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Složka souborů záznamů"), QString::fromStdString(RecordFolder()));
    if (folder.isEmpty()) return;
    FConfig.RecordFolder = folder.toStdString();
    edtRecordFolder->setText(folder);
}

void TfStation::StartShipper()
{
    EndInBackground(std::move(FShipper));
    lblWaiting->clear();
    lblWaiting->setToolTip(QString());
    if (FConfig.SharedRecords.empty()) return;
    std::string error;
    const std::optional<TRecordsLocation> shared = TRecordsLocation::Parse(FConfig.SharedRecords, error);
    if (!shared || shared->Kind != TRecordsLocation::PostgreSQL) {
        ShowStatus(tr("Sdílené záznamy: %1").arg(error.empty() ? tr("zadejte adresu postgresql://…")
                                                                  : QString::fromStdString(error)),
                   true);
        return;
    }
    FShipper = std::make_unique<TRecordShipper>(TRecordsLocation::File(LocalStore()), *shared, std::chrono::milliseconds(ShipperRetryMs));
    ShowStatus(tr("Sdílené záznamy: %1").arg(QString::fromStdString(shared->Display())), false);
    ShowWaiting();
}

void TfStation::ShowWaiting()
{
    if (!FShipper) return;
    const int waiting = FShipper->Waiting();
    const QString problem = QString::fromStdString(FShipper->Problem());
    lblWaiting->setText(tr("Čeká na odeslání: %1").arg(waiting < 0 ? QStringLiteral("?") : QString::number(waiting)));
    lblWaiting->setToolTip(problem.isEmpty() ? tr("Sdílené záznamy jsou dostupné.")
                                             : tr("Sdílené záznamy nejsou dostupné: %1").arg(problem));
    lblWaiting->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: #c80000"));
}

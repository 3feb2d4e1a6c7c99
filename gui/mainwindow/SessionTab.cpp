#include "gui/mainwindow/SessionTab.h"

#include "core/session/SessionRules.h"
#include "core/settings/ConfigFile.h"
#include "core/stations/StationCatalogToday.h"
#include "core/transfer/TransferService.h"
#include "gui/mainwindow/AppError.h"
#include "gui/mainwindow/ErrorReporting.h"
#include "gui/mainwindow/StationTools.h"
#include "gui/mainwindow/WidgetPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

#include <memory>

namespace {

QString Shown(const QDateTimeEdit *edit)
{
    return edit->dateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The zones a Brazilian survey meets; any other IANA name may be typed.
const QStringList BrazilianZones{
    QStringLiteral("America/Sao_Paulo"),  QStringLiteral("America/Manaus"),    QStringLiteral("America/Cuiaba"),
    QStringLiteral("America/Campo_Grande"), QStringLiteral("America/Porto_Velho"), QStringLiteral("America/Rio_Branco"),
    QStringLiteral("America/Belem"),      QStringLiteral("America/Fortaleza"), QStringLiteral("America/Recife"),
    QStringLiteral("America/Bahia"),      QStringLiteral("America/Boa_Vista"), QStringLiteral("America/Noronha"),
};

// What the rate list offers, in its order.
struct RateChoice {
    const char *text;
    SessionRate rate;
    bool rinex3;
};
const RateChoice Rates[] = {
    {"15 s, RINEX 2 (dados)", SessionRate::Daily, false},
    {"15 s, RINEX 3 (dados_RINEX3)", SessionRate::Daily, true},
    {"1 s, RINEX 3 (dados_RINEX3_1s)", SessionRate::OneSecond, true},
};

} // namespace

SessionTab::SessionTab(SessionTabHost host, TransferService &transfers, const AppSettings &settings,
                       StationTools &stations)
    : QObject(host.window)
    , m_host(std::move(host))
    , m_transfers(transfers)
    , m_settings(settings)
    , m_stations(stations)
{
    createControls();
}

SessionTab::~SessionTab()
{
    // A splice under way ends before what it writes to goes away.
    if (m_worker)
        m_worker->wait();
}

void SessionTab::createControls()
{
    SessionTabSheet = new QWidget;
    SessionTabSheet->setObjectName(QStringLiteral("SessionTabSheet"));
    m_host.tabs->addTab(SessionTabSheet, QStringLiteral("Sessão"));
    // Four tabs in the width laid out for three: narrower margins, the texts whole.
    m_host.tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
    QWidget *page = SessionTabSheet;
    const auto label = [page](const QString &text, int top) {
        auto *shown = new QLabel(text, page);
        shown->setGeometry(8, top + 3, 96, 16);
        return shown;
    };

    label(QStringLiteral("Ponto (lat, lon):"), 8);
    SessionPointEdit = placed(new QLineEdit(page), "SessionPointEdit", 104, 8, 130, 20);
    SessionPointEdit->setPlaceholderText(QStringLiteral("lat, lon do ponto"));
    SessionPointEdit->setToolTip(QStringLiteral(
        "Ponto do levantamento, latitude primeiro:\n"
        "graus decimais (-22.68, -45.00) ou graus, minutos e segundos (22°40'48\"S 45°00'00\"W)"));
    SessionNearestCountSpin = placed(new QSpinBox(page), "SessionNearestCountSpin", 238, 8, 43, 20);
    SessionNearestCountSpin->setRange(1, 20);
    SessionNearestCountSpin->setValue(3);
    SessionNearestCountSpin->setToolTip(QStringLiteral("Quantas estações, as mais próximas que cobrem a sessão"));

    // A survey of yesterday afternoon, to be changed.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    label(QStringLiteral("Início:"), 34);
    SessionStartEdit = placed(new QDateTimeEdit(QDateTime(yesterday, QTime(13, 0)), page), "SessionStartEdit", 104,
                              34, 130, 20);
    label(QStringLiteral("Fim:"), 60);
    SessionEndEdit = placed(new QDateTimeEdit(QDateTime(yesterday, QTime(15, 0)), page), "SessionEndEdit", 104, 60,
                            130, 20);
    for (QDateTimeEdit *edit : {SessionStartEdit, SessionEndEdit}) {
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
        edit->setCalendarPopup(true);
        edit->setTimeSpec(Qt::LocalTime);
        edit->setToolTip(QStringLiteral("Hora local do fuso abaixo"));
    }

    label(QStringLiteral("Fuso:"), 86);
    SessionZoneCombo = placed(new QComboBox(page), "SessionZoneCombo", 104, 86, 177, 20);
    SessionZoneCombo->setEditable(true);
    QStringList zones{QString::fromUtf8(QTimeZone::systemTimeZoneId()), QStringLiteral("UTC")};
    for (const QString &zone : BrazilianZones) {
        if (!zones.contains(zone))
            zones << zone;
    }
    SessionZoneCombo->addItems(zones);
    SessionZoneCombo->setToolTip(QStringLiteral(
        "Um nome IANA (America/Sao_Paulo), UTC, UTC-3 ou uma sigla do Brasil (BRT, AMT, ACT, FNT); o primeiro é o do sistema"));

    label(QStringLiteral("Dados:"), 112);
    SessionRateCombo = placed(new QComboBox(page), "SessionRateCombo", 104, 112, 177, 20);
    for (const RateChoice &choice : Rates)
        SessionRateCombo->addItem(QString::fromUtf8(choice.text));
    SessionRateCombo->setToolTip(QStringLiteral(
        "15 s: os arquivos diários de cada dia que a sessão toca;\n1 s: os arquivos de 15 minutos que ela cobre"));

    label(QStringLiteral("Intervalo (s):"), 138);
    SessionIntervalSpin = placed(new QSpinBox(page), "SessionIntervalSpin", 104, 138, 100, 20);
    SessionIntervalSpin->setRange(0, 3600);
    SessionIntervalSpin->setSpecialValueText(QStringLiteral("dos arquivos"));
    SessionIntervalSpin->setToolTip(QStringLiteral("Só as épocas múltiplas deste intervalo no dia (ex.: 30)"));

    SessionOrbitsCheckBox = placed(new QCheckBox(QStringLiteral("Órbitas e relógios"), page), "SessionOrbitsCheckBox",
                                   8, 164, 200, 20);
    SessionOrbitsCheckBox->setToolTip(QStringLiteral(
        "Também as órbitas de cada dia da sessão (a final do IGS, senão a rápida, senão a ultrarrápida) e os relógios"));

    auto *folderLabel = new QLabel(QStringLiteral("Salvar no diretório:"), page);
    folderLabel->setGeometry(8, 190, 200, 16);
    SessionFolderEdit = placed(new QLineEdit(page), "SessionFolderEdit", 8, 208, 241, 21);
    SessionFolderButton = placed(new QPushButton(QStringLiteral("..."), page), "SessionFolderButton", 253, 208, 28, 21);
    SessionPrepareButton = placed(new QPushButton(QStringLiteral("Preparar sessão"), page), "SessionPrepareButton", 8,
                                  236, 130, 25);
    SessionPrepareButton->setToolTip(QStringLiteral(
        "Escolhe as estações mais próximas que cobrem a sessão, baixa e descompacta seus arquivos\n"
        "e grava um arquivo de observação por estação, cortado às horas da sessão"));
    SessionCoverageList = placed(new QListWidget(page), "SessionCoverageList", 8, 266, 273, 62);
    SessionCoverageList->setToolTip(QStringLiteral("A cobertura de cada estação da última sessão"));

    const auto connectHandler = [this](QPushButton *button, void (SessionTab::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            RunHandler(m_host.window, [this, handler] { (this->*handler)(); });
        });
    };
    connectHandler(SessionPrepareButton, &SessionTab::SessionPrepareButtonClick);
    connectHandler(SessionFolderButton, &SessionTab::SessionFolderButtonClick);
    createRoverControls(page);
    connectHandler(SessionRoverButton, &SessionTab::SessionRoverButtonClick);
    connect(m_host.tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_host.tabs->widget(index) == SessionTabSheet)
            fillFromOtherTabs();
    });
}

namespace {
const QString ChoicesSection = QStringLiteral("sessao");
}

void SessionTab::restoreChoices(const ConfigFile &file)
{
    SessionPointEdit->setText(file.value(ChoicesSection, QStringLiteral("point")));
    if (const int count = file.value(ChoicesSection, QStringLiteral("count")).toInt(); count > 0)
        SessionNearestCountSpin->setValue(count);
    if (const QString zone = file.value(ChoicesSection, QStringLiteral("zone")); !zone.isEmpty())
        SessionZoneCombo->setCurrentText(zone);
    const int rate = file.value(ChoicesSection, QStringLiteral("data")).toInt();
    SessionRateCombo->setCurrentIndex(qBound(0, rate, SessionRateCombo->count() - 1));
    SessionIntervalSpin->setValue(file.value(ChoicesSection, QStringLiteral("interval")).toInt());
    SessionOrbitsCheckBox->setChecked(file.value(ChoicesSection, QStringLiteral("orbits")) == u"true");
    SessionFolderEdit->setText(file.value(ChoicesSection, QStringLiteral("folder")));
}

void SessionTab::saveChoices(ConfigFile &file) const
{
    file.setSection(ChoicesSection,
                    {{QStringLiteral("point"), SessionPointEdit->text()},
                     {QStringLiteral("count"), QString::number(SessionNearestCountSpin->value())},
                     {QStringLiteral("zone"), SessionZoneCombo->currentText().trimmed()},
                     {QStringLiteral("data"), QString::number(SessionRateCombo->currentIndex())},
                     {QStringLiteral("interval"), QString::number(SessionIntervalSpin->value())},
                     {QStringLiteral("orbits"), SessionOrbitsCheckBox->isChecked() ? QStringLiteral("true")
                                                                                   : QStringLiteral("false")},
                     {QStringLiteral("folder"), SessionFolderEdit->text()}});
}

void SessionTab::fillFromOtherTabs()
{
    // The point and the folder entered on the first tab serve here too,
    // until this tab has its own.
    if (SessionPointEdit->text().isEmpty())
        SessionPointEdit->setText(m_stations.dailyPoint());
    if (SessionFolderEdit->text().isEmpty())
        SessionFolderEdit->setText(m_host.firstTabFolder());
}

namespace {

// The session rule broken, in the window's words.
QString SessionRuleText(const SessionCheck &check, const QString &zoneName, const QDateTimeEdit *start,
                        const QDateTimeEdit *end, int interval)
{
    const QString zone = QString::fromUtf8(check.zone.id());
    const auto skipped = [&](const QString &which, const QDateTimeEdit *edit) {
        return QStringLiteral("%1 %2 não existe no fuso %3: os relógios pulam essa hora.").arg(which, Shown(edit), zone);
    };
    const auto twice = [&](const QString &which, const QDateTimeEdit *edit) {
        return QStringLiteral("%1 %2 acontece duas vezes no fuso %3: diga-a em UTC.").arg(which, Shown(edit), zone);
    };
    switch (check.broken) {
    case SessionRuleBreak::None:
        break;
    case SessionRuleBreak::UnknownZone:
        return QStringLiteral("Fuso desconhecido: %1. Use um nome IANA, como America/Sao_Paulo, ou UTC.").arg(zoneName);
    case SessionRuleBreak::StartSkipped:
        return skipped(QStringLiteral("O início"), start);
    case SessionRuleBreak::StartTwice:
        return twice(QStringLiteral("O início"), start);
    case SessionRuleBreak::EndSkipped:
        return skipped(QStringLiteral("O fim"), end);
    case SessionRuleBreak::EndTwice:
        return twice(QStringLiteral("O fim"), end);
    case SessionRuleBreak::EndNotAfterStart:
        return QStringLiteral("O fim da sessão deve vir depois do início.");
    case SessionRuleBreak::LongerThanAWeek:
        return QStringLiteral("Sessão longa demais: no máximo 7 dias.");
    case SessionRuleBreak::LongerThanADayAtOneSecond:
        return QStringLiteral("Sessão longa demais a 1 s: no máximo 24 horas.");
    case SessionRuleBreak::NotEnded:
        return QStringLiteral("A sessão ainda não terminou: seus arquivos só são publicados depois.");
    case SessionRuleBreak::IntervalNotDividingDay:
        return QStringLiteral("Intervalo de %1 s não divide o dia: use 1, 5, 10, 15, 30, 60…").arg(interval);
    }
    return {};
}

} // namespace

SurveySession SessionTab::sessionOfControls() const
{
    QString why;
    GeoPoint point;
    if (!ParsePoint(SessionPointEdit->text(), &point, &why))
        throw AppError(QStringLiteral("Ponto do levantamento inválido: %1").arg(why));
    const RateChoice &rate = Rates[qBound(0, SessionRateCombo->currentIndex(), 2)];
    SessionRequest request;
    request.zoneName = SessionZoneCombo->currentText().trimmed();
    request.startDate = SessionStartEdit->date();
    request.startTime = SessionStartEdit->time();
    request.endDate = SessionEndEdit->date();
    request.endTime = SessionEndEdit->time();
    request.rate = rate.rate;
    request.intervalSeconds = SessionIntervalSpin->value();
    const SessionCheck check = CheckSession(request, QDateTime::currentDateTimeUtc());
    if (!check.ok())
        throw AppError(SessionRuleText(check, request.zoneName, SessionStartEdit, SessionEndEdit, request.intervalSeconds));
    SurveySession session;
    session.start = check.start;
    session.end = check.end;
    session.rate = rate.rate;
    session.rinex3 = rate.rinex3;
    session.intervalSeconds = request.intervalSeconds;
    session.orbits = SessionOrbitsCheckBox->isChecked();
    session.destination = SessionFolderEdit->text().trimmed();
    return session;
}

void SessionTab::setBusy(bool busy)
{
    m_busy = busy;
    SessionPrepareButton->setEnabled(!busy);
    m_host.tabs->setEnabled(!busy);
}

void SessionTab::SessionFolderButtonClick()
{
    QString folder;
    if (m_host.chooseFolder(SessionFolderEdit->text(), &folder))
        SessionFolderEdit->setText(folder);
}

void SessionTab::SessionPrepareButtonClick()
{
    if (m_busy || m_worker || m_host.batchRunning())
        return;
    m_host.checkDownloadsAllowed();
    m_session = sessionOfControls();
    if (m_session.destination.isEmpty()) {
        m_host.tell(QStringLiteral("Escolha o local a ser salvo os arquivos!"));
        return;
    }
    QString why;
    if (!m_stations.hasPositions(&why))
        throw AppError(QStringLiteral("As posições das estações não são conhecidas: %1.")
                           .arg(why.isEmpty() ? QStringLiteral("o mapa da rede não foi lido") : why));
    ParsePoint(SessionPointEdit->text(), &m_point);
    m_count = SessionNearestCountSpin->value();
    SessionCoverageList->clear();
    const QStringList folders = SessionFolders(m_settings, m_session);
    // The times as they will be used, before anything is asked of a server.
    const QString zoneName = SessionZoneCombo->currentText().trimmed();
    if (const QString alias = SessionZoneAlias(zoneName); !alias.isEmpty())
        m_host.log(QStringLiteral("Fuso %1: %2").arg(zoneName.toUpper(), alias));
    m_host.log(QStringLiteral("Sessão: %1; procurando as estações que a cobrem em %2 %3")
                   .arg(SessionSpanText(m_session.start, m_session.end, SessionZone(zoneName)))
                   .arg(folders.size())
                   .arg(folders.size() == 1 ? QStringLiteral("pasta") : QStringLiteral("pastas")));
    m_host.repaintLog();
    setBusy(true);
    ListSessionFolders(m_transfers, m_settings, m_session, this, [this](const FolderNames &names, const QString &error) {
        RunHandler(m_host.window, [&] { listed(names, error); });
    });
}

void SessionTab::listed(const FolderNames &names, const QString &error)
{
    if (!error.isEmpty()) {
        setBusy(false);
        m_host.log(QStringLiteral("Sessão: a pasta %1").arg(error));
        return;
    }
    const SessionStationChoice choice =
        ChooseCoveringStations(m_settings, m_session, ByDistance(m_stations.catalog(), m_point), m_count, 0.0, names);
    for (const SessionCandidate &candidate : choice.passedOver) {
        m_host.log(QStringLiteral("Sessão: %1 (%2) passada: sem arquivo em %3")
                             .arg(candidate.code.toUpper(), KilometresText(candidate.km), MissingPiecesText(candidate)));
    }
    if (choice.chosen.isEmpty()) {
        setBusy(false);
        m_host.log(QStringLiteral("Sessão: nenhuma estação perto do ponto tem no servidor os arquivos de toda a sessão"));
        return;
    }
    QStringList described;
    m_session.stations.clear();
    m_session.stationKm.clear();
    for (const SessionCandidate &candidate : choice.chosen) {
        m_session.stations << candidate.code;
        m_session.stationKm.insert(candidate.code, candidate.km);
        described << QStringLiteral("%1 (%2)").arg(candidate.code.toUpper(), KilometresText(candidate.km));
    }
    m_host.log(QStringLiteral("Sessão: estações escolhidas: %1").arg(described.join(QStringLiteral(", "))));
    try {
        m_stations.showSessionMap(m_point, m_session.stationKm);
    } catch (const AppError &refusal) {
        // The map is a help; the session goes on without it.
        m_host.log(refusal.message());
    }
    // The run locks the tabs itself, and a second click waits for it to end.
    setBusy(false);
    m_host.runJobs(SessionJobs(m_settings, m_session), m_session.destination, [this](const BatchSummary &summary) {
        if (summary.cancelled)
            m_host.log(QStringLiteral("Sessão interrompida"));
        else
            fetched();
    });
}

void SessionTab::fetched()
{
    setBusy(true);
    m_host.log(QStringLiteral("Sessão: emendando e cortando as observações de %1 %2")
                         .arg(m_session.stations.size())
                         .arg(m_session.stations.size() == 1 ? QStringLiteral("estação") : QStringLiteral("estações")));
    m_host.repaintLog();
    // A day at 1 s takes seconds: the window stays alive meanwhile.
    auto coverage = std::make_shared<QList<StationCoverage>>();
    const SurveySession session = m_session;
    m_worker = QThread::create([session, coverage] {
        for (const QString &station : session.stations)
            coverage->append(SpliceStationSession(session, station));
    });
    connect(m_worker, &QThread::finished, this, [this, coverage] {
        m_worker->deleteLater();
        m_worker = nullptr;
        RunHandler(m_host.window, [&] { spliced(*coverage); });
    });
    m_worker->start();
}

void SessionTab::spliced(const QList<StationCoverage> &coverage)
{
    setBusy(false);
    int covered = 0;
    for (const StationCoverage &station : coverage) {
        const QString line = CoverageLine(station);
        m_host.log(QStringLiteral("Sessão: ") + line);
        auto *item = new QListWidgetItem(line, SessionCoverageList);
        item->setToolTip(line);
        item->setForeground(station.covered() ? QColor(0, 110, 0) : QColor(170, 0, 0));
        covered += station.covered() ? 1 : 0;
    }
    m_host.log(QStringLiteral("Sessão pronta em %1: %2 de %3 estações cobrem a sessão")
                         .arg(m_session.destination)
                         .arg(covered)
                         .arg(coverage.size()));
    emit sessionPrepared(coverage);
}

/*
 * Runs the session tab: it reads a point or station codes and a time span, downloads the
 * observation files and has them spliced to the span. Typed stations go straight from download to
 * fetched() and spliced(). Without them, listed() picks covering stations near the point, and
 * startRound() and judgeRound() alternate until the search is finished, then call spliced(). The
 * steps are chained by callbacks and share m_session, m_search, m_count and m_worker, so one
 * preparation must end before another starts. Splicing runs in a worker thread; widgets are
 * touched only from the window's thread.
 */
#include "gui/mainwindow/SessionTab.h"

#include "core/session/SessionRules.h"
#include "core/settings/ConfigFile.h"
#include "core/stations/StationCatalogToday.h"
#include "core/transfer/TransferService.h"
#include "gui/mainwindow/AppError.h"
#include "gui/mainwindow/ErrorReporting.h"
#include "gui/mainwindow/StationTools.h"
#include "gui/mainwindow/TypedDate.h"
#include "gui/mainwindow/WidgetPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

#include <memory>

namespace {

QString Shown(const QLineEdit *edit)
{
    return edit->text().trimmed();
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
    // One entry of the rate list: the text shown, and the rate and RINEX version that
    // sessionOfControls() copies into the session.
    const char *text;
    SessionRate rate;
    bool rinex3;
};
// The position here is the combo's index and the number saved in the settings, so reordering
// changes what a saved choice means. loadRoverFile() relies on the 1 s entry being last, and
// sessionOfControls() on the highest index being 2.
const RateChoice Rates[] = {
    {"15 s, RINEX 2 (dados)", SessionRate::Daily, false},
    {"15 s, RINEX 3 (dados_RINEX3)", SessionRate::Daily, true},
    {"1 s, RINEX 3 (dados_RINEX3_1s)", SessionRate::OneSecond, true},
};

} // namespace

// The base class reads host.window before host is moved into m_host; from then on only m_host may
// be used, as createControls() does.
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

// Lays the page out at its smallest width, 289 pixels; placeControls() stretches it later. The
// order matters where a control is built from another: the rover's label needs the coverage list.
void SessionTab::createControls()
{
    SessionTabSheet = new QWidget;
    SessionTabSheet->setObjectName(QStringLiteral("SessionTabSheet"));
    m_host.tabs->addTab(SessionTabSheet, QStringLiteral("Sessão"));
    // Four tabs in the width laid out for three: narrower margins, the texts whole.
    m_host.tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
    QWidget *page = SessionTabSheet;
    // The text sits 3 pixels below the given top, level with the text of the 20 pixel field that
    // starts there.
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

    label(QStringLiteral("Estações:"), 32);
    SessionStationsEdit = placed(new QLineEdit(page), "SessionStationsEdit", 104, 32, 177, 20);
    SessionStationsEdit->setPlaceholderText(QStringLiteral("as mais próximas do ponto"));
    SessionStationsEdit->setToolTip(QStringLiteral(
        "Códigos separados por vírgulas (braz, poli): estas estações, cubram ou não a sessão,\n"
        "em vez das mais próximas do ponto"));

    // A survey of yesterday afternoon until the first tab's day is known;
    // the dates follow that day until they are typed here.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    label(QStringLiteral("Início:"), 56);
    SessionStartEdit = placed(new QLineEdit(TypedDateTimeText(yesterday, QTime(13, 0)), page), "SessionStartEdit",
                              104, 56, 130, 20);
    label(QStringLiteral("Fim:"), 80);
    SessionEndEdit = placed(new QLineEdit(TypedDateTimeText(yesterday, QTime(15, 0)), page), "SessionEndEdit", 104,
                            80, 130, 20);
    for (QLineEdit *edit : {SessionStartEdit, SessionEndEdit}) {
        edit->setPlaceholderText(QStringLiteral("dd/mm/aaaa hh:mm"));
        edit->setToolTip(QStringLiteral(
            "Hora local do fuso abaixo: 27/07/2024 09:10, 27072024 09:10 ou 2024-07-27 09:10"));
        // Marked when editing ends rather than at each key, so that a half typed time does not
        // turn red.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { markTimeField(edit); });
    }
    // textEdited comes only from the user's typing, not from setText(), so filling the field from
    // the first tab does not count as typed.
    connect(SessionStartEdit, &QLineEdit::textEdited, this, [this] { m_startTyped = true; });
    connect(SessionEndEdit, &QLineEdit::textEdited, this, [this] { m_endTyped = true; });

    label(QStringLiteral("Fuso:"), 104);
    SessionZoneCombo = placed(new QComboBox(page), "SessionZoneCombo", 104, 104, 177, 20);
    SessionZoneCombo->setEditable(true);
    // The system's zone comes first and is therefore the default. On a machine set to
    // America/Sao_Paulo the list is that zone, UTC and the other eleven Brazilian ones, without a
    // repeat.
    QStringList zones{QString::fromUtf8(QTimeZone::systemTimeZoneId()), QStringLiteral("UTC")};
    for (const QString &zone : BrazilianZones) {
        if (!zones.contains(zone))
            zones << zone;
    }
    SessionZoneCombo->addItems(zones);
    SessionZoneCombo->setToolTip(QStringLiteral(
        "Um nome IANA (America/Sao_Paulo), UTC, UTC-3 ou uma sigla do Brasil (BRT, AMT, ACT, FNT); o primeiro é o do sistema"));

    label(QStringLiteral("Dados:"), 128);
    SessionRateCombo = placed(new QComboBox(page), "SessionRateCombo", 104, 128, 177, 20);
    for (const RateChoice &choice : Rates)
        SessionRateCombo->addItem(QString::fromUtf8(choice.text));
    SessionRateCombo->setToolTip(QStringLiteral(
        "15 s: os arquivos diários de cada dia que a sessão toca;\n1 s: os arquivos de 15 minutos que ela cobre"));

    label(QStringLiteral("Intervalo (s):"), 152);
    SessionIntervalSpin = placed(new QSpinBox(page), "SessionIntervalSpin", 104, 152, 100, 20);
    // Zero is the minimum, and a spin box shows its special text there: "dos arquivos" stands for
    // no thinning of the epochs.
    SessionIntervalSpin->setRange(0, 3600);
    SessionIntervalSpin->setSpecialValueText(QStringLiteral("dos arquivos"));
    SessionIntervalSpin->setToolTip(QStringLiteral("Só as épocas múltiplas deste intervalo no dia (ex.: 30)"));

    SessionOrbitsCheckBox = placed(new QCheckBox(QStringLiteral("Órbitas e relógios"), page), "SessionOrbitsCheckBox",
                                   8, 176, 200, 20);
    SessionOrbitsCheckBox->setToolTip(QStringLiteral(
        "Também as órbitas de cada dia da sessão (a final do IGS, senão a rápida, senão a ultrarrápida) e os relógios"));

    auto *folderLabel = new QLabel(QStringLiteral("Salvar no diretório:"), page);
    folderLabel->setGeometry(8, 200, 200, 16);
    SessionFolderEdit = placed(new QLineEdit(page), "SessionFolderEdit", 8, 218, 241, 21);
    SessionFolderButton = placed(new QPushButton(QStringLiteral("..."), page), "SessionFolderButton", 253, 218, 28, 21);
    SessionPrepareButton = placed(new QPushButton(QStringLiteral("Preparar sessão"), page), "SessionPrepareButton", 8,
                                  246, 130, 25);
    SessionPrepareButton->setToolTip(QStringLiteral(
        "Escolhe as estações mais próximas que cobrem a sessão, baixa e descompacta seus arquivos\n"
        "e grava um arquivo de observação por estação, cortado às horas da sessão"));
    SessionCoverageList = placed(new QListWidget(page), "SessionCoverageList", 8, 276, 273, 52);
    SessionCoverageList->setToolTip(QStringLiteral("A cobertura de cada estação da última sessão"));
    // Long coverage lines wrap to the list's width: no sideways scrolling.
    SessionCoverageList->setWordWrap(true);
    SessionCoverageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SessionCoverageList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    SessionCoverageList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    SessionCoverageList->setTextElideMode(Qt::ElideNone);
    // The page's resize events arrive in eventFilter(), which lays the controls out again.
    page->installEventFilter(this);

    // The handlers refuse by throwing AppError, and an exception must not travel through Qt's
    // signal delivery, so each click is run inside RunHandler.
    const auto connectHandler = [this](QPushButton *button, void (SessionTab::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            RunHandler(m_host.window, [this, handler] { (this->*handler)(); });
        });
    };
    connectHandler(SessionPrepareButton, &SessionTab::SessionPrepareButtonClick);
    connectHandler(SessionFolderButton, &SessionTab::SessionFolderButtonClick);
    // Has to come after the coverage list is placed, whose top it moves down, and before the rover
    // button it creates is connected.
    createRoverControls(page);
    connectHandler(SessionRoverButton, &SessionTab::SessionRoverButtonClick);
    // Runs at each visit to this tab, so a day changed on the first tab is taken over when the
    // user comes back.
    connect(m_host.tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_host.tabs->widget(index) == SessionTabSheet)
            fillFromOtherTabs();
    });
}

namespace {
const QString ChoicesSection = QStringLiteral("sessao");
}

// Settings that are absent or unreadable fall back: the count and the zone keep what
// createControls() set, while the rate goes to the first entry and the interval to 0. The station
// codes and the times are not among the saved choices.
void SessionTab::restoreChoices(const ConfigFile &file)
{
    SessionPointEdit->setText(file.value(ChoicesSection, QStringLiteral("point")));
    // toInt() gives 0 for a missing or unreadable value, and the default of 3 then stays.
    if (const int count = file.value(ChoicesSection, QStringLiteral("count")).toInt(); count > 0)
        SessionNearestCountSpin->setValue(count);
    if (const QString zone = file.value(ChoicesSection, QStringLiteral("zone")); !zone.isEmpty())
        SessionZoneCombo->setCurrentText(zone);
    const int rate = file.value(ChoicesSection, QStringLiteral("data")).toInt();
    // Keeps an index from the file inside the list: 9 becomes 2, the last entry, and -1 becomes 0.
    SessionRateCombo->setCurrentIndex(qBound(0, rate, SessionRateCombo->count() - 1));
    SessionIntervalSpin->setValue(file.value(ChoicesSection, QStringLiteral("interval")).toInt());
    SessionOrbitsCheckBox->setChecked(file.value(ChoicesSection, QStringLiteral("orbits")) == u"true");
    SessionFolderEdit->setText(file.value(ChoicesSection, QStringLiteral("folder")));
}

// The keys and the forms of the values must match what restoreChoices() reads: the rate is saved
// as its index, the orbits as the words true or false.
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
    followFirstTabDate();
}

// Called on entering the tab and again just before a session is read, so the dates used are those
// of the first tab's current day. Without a valid day there the fields stay as they are.
void SessionTab::followFirstTabDate()
{
    const QDate day = m_host.firstTabDate ? m_host.firstTabDate() : QDate();
    if (!day.isValid())
        return;
    // A field the user typed keeps what was typed; the others take the
    // first tab's day at their own time.
    const auto follow = [&day](QLineEdit *field, bool typed, QTime fallback) {
        if (typed)
            return;
        QDate shownDay;
        QTime shownTime;
        QString why;
        // The time already in the field wins over the fallback: 26 July 09:10 with the first tab
        // on 28 July becomes 28 July 09:10. Only an unreadable field gets the fallback, 13:00 for
        // the start and 15:00 for the end.
        if (ReadTypedDateTime(field->text(), &shownDay, &shownTime, &why))
            fallback = shownTime;
        field->setText(TypedDateTimeText(day, fallback));
    };
    // An end on the next day (an evening session) stays the next day.
    QDate startDay;
    QDate endDay;
    QTime time;
    QString why;
    // Read before either field is rewritten: once the start has moved to the new day, the number
    // of days between start and end is lost.
    const bool spanRead = ReadTypedDateTime(SessionStartEdit->text(), &startDay, &time, &why)
        && ReadTypedDateTime(SessionEndEdit->text(), &endDay, &time, &why);
    follow(SessionStartEdit, m_startTyped, QTime(13, 0));
    // The distance in days is kept only when neither field was typed. A session from 26 July 22:00
    // to 27 July 02:00, moved to 30 July, ends on 31 July 02:00. In other cases an untyped end
    // simply takes the first tab's day.
    if (!m_endTyped && !m_startTyped && spanRead && startDay.daysTo(endDay) > 0) {
        QDate unused;
        ReadTypedDateTime(SessionEndEdit->text(), &unused, &time, &why);
        SessionEndEdit->setText(TypedDateTimeText(day.addDays(startDay.daysTo(endDay)), time));
    } else {
        follow(SessionEndEdit, m_endTyped, QTime(15, 0));
    }
    // setText() does not emit editingFinished, so the marks are brought up to date here.
    markTimeField(SessionStartEdit);
    markTimeField(SessionEndEdit);
}

// A time that cannot be read is marked, its text kept, and said again at
// "Preparar sessão".
void SessionTab::markTimeField(QLineEdit *field)
{
    QDate date;
    QTime time;
    QString why;
    const bool read = ReadTypedDateTime(field->text(), &date, &time, &why);
    // An empty style sheet takes the mark away again, so the same call serves both for marking and
    // for clearing.
    field->setStyleSheet(read ? QString() : QStringLiteral("QLineEdit { background: #ffd6d6; }"));
    field->setToolTip(read ? QStringLiteral("Hora local do fuso abaixo: 27/07/2024 09:10, 27072024 09:10 ou 2024-07-27 09:10")
                           : QStringLiteral("Não lida: %1").arg(why));
}

// Reacts to the page's resize but does not consume it: the base class's answer is returned, and
// the page still handles the event itself.
bool SessionTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SessionTabSheet && event->type() == QEvent::Resize)
        placeControls();
    return QObject::eventFilter(watched, event);
}

// The fields and the coverage list take the page's width, the list its
// height: the window's size is the tab's.
void SessionTab::placeControls()
{
    // At the minimum of 289 the right edge is 281, which gives back the positions of
    // createControls(): the count box, 43 wide, lands at 238 and the point field is 238 - 4 - 104
    // = 130 wide. A narrower page cuts the controls off rather than squeezing them.
    const int width = qMax(289, SessionTabSheet->width());
    const int right = width - 8;
    // The count box is moved first, because the width of the point field is measured from its new
    // left edge. The folder button and the folder field below follow the same order.
    SessionNearestCountSpin->move(right - SessionNearestCountSpin->width(), SessionNearestCountSpin->y());
    SessionPointEdit->resize(SessionNearestCountSpin->x() - 4 - SessionPointEdit->x(), SessionPointEdit->height());
    for (QWidget *field : {static_cast<QWidget *>(SessionStationsEdit), static_cast<QWidget *>(SessionZoneCombo),
                           static_cast<QWidget *>(SessionRateCombo)})
        field->resize(right - field->x(), field->height());
    SessionFolderButton->move(right - SessionFolderButton->width(), SessionFolderButton->y());
    SessionFolderEdit->resize(SessionFolderButton->x() - 4 - SessionFolderEdit->x(), SessionFolderEdit->height());
    SessionRoverLabel->resize(right - SessionRoverLabel->x(), SessionRoverLabel->height());
    // The list takes what is left below its top, less a margin of 8: with its top at 296, a page
    // 500 high gives 196. It never gets less than 40.
    const int listHeight = qMax(40, SessionTabSheet->height() - SessionCoverageList->y() - 8);
    SessionCoverageList->resize(right - SessionCoverageList->x(), listHeight);
    // Comes last, since the line heights depend on the list's new width.
    wrapCoverageItems();
}

void SessionTab::wrapCoverageItems()
{
    // Each line as high as its words need at the list's width.
    const int width = SessionCoverageList->viewport()->width() - 8;
    const QFontMetrics metrics(SessionCoverageList->font());
    for (int i = 0; i < SessionCoverageList->count(); ++i) {
        QListWidgetItem *item = SessionCoverageList->item(i);
        // The rectangle is made far taller than any line needs, so that only the width limits the
        // text and the height returned is that of the wrapped words.
        const QRect needed = metrics.boundingRect(QRect(0, 0, qMax(40, width), 100000), Qt::TextWordWrap, item->text());
        item->setSizeHint(QSize(qMax(40, width), needed.height() + 6));
    }
}

// Constructing the item with the list as its parent also appends it. Green is for a station that
// covers the session, red for one that does not or was passed over.
void SessionTab::addCoverageItem(const QString &line, bool covered)
{
    auto *item = new QListWidgetItem(line, SessionCoverageList);
    item->setToolTip(line);
    item->setForeground(covered ? QColor(0, 110, 0) : QColor(170, 0, 0));
    // Measures the whole list again, as a scroll bar brought up by the new line narrows the others
    // too.
    wrapCoverageItems();
}

namespace {

// The session rule broken, in the window's words.
QString SessionRuleText(const SessionCheck &check, const QString &zoneName, const QLineEdit *start,
                        const QLineEdit *end, int interval)
{
    // The zone as the check resolved it, which is what the skipped and repeated hours refer to. An
    // unknown zone has no such id, so its message quotes the typed name instead.
    const QString zone = QString::fromUtf8(check.zone.id());
    const auto skipped = [&](const QString &which, const QLineEdit *edit) {
        return QStringLiteral("%1 %2 não existe no fuso %3: os relógios pulam essa hora.").arg(which, Shown(edit), zone);
    };
    const auto twice = [&](const QString &which, const QLineEdit *edit) {
        return QStringLiteral("%1 %2 acontece duas vezes no fuso %3: diga-a em UTC.").arg(which, Shown(edit), zone);
    };
    // None leaves the switch and gives an empty text; the caller asks for a text only when the
    // check is not ok().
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

// Turns the controls into a session, or throws AppError at the first thing wrong, in the order
// stations, point, start, end, session rules. It changes no control and no member, so a refusal
// leaves the previous m_session in place. The distances in stationKm stay empty here; listed()
// fills them.
SurveySession SessionTab::sessionOfControls() const
{
    QString why;
    // Stations typed are used as they are; else the nearest to the point.
    QStringList stations;
    // Commas, semicolons and blanks all separate, and case and repeats are dropped: "BRAZ;
    // poli,braz" gives braz and poli, in the order typed.
    for (const QString &code : SessionStationsEdit->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")),
                                                                  Qt::SkipEmptyParts)) {
        if (!stations.contains(code.toLower()))
            stations << code.toLower();
    }
    QStringList unknown;
    for (const QString &code : std::as_const(stations)) {
        static const QRegularExpression form(QStringLiteral("^[a-z0-9]{4}$"));
        // Without a catalog a code cannot be looked up, so four letters or digits are enough. With
        // one, the code has to be in it, whatever its form.
        bool known = m_stations.catalog().isEmpty() && form.match(code).hasMatch();
        for (const StationInfo &station : m_stations.catalog())
            known = known || station.code.compare(code, Qt::CaseInsensitive) == 0;
        if (!known)
            unknown << code;
    }
    if (!unknown.isEmpty())
        throw AppError((unknown.size() == 1 ? QStringLiteral("Estação desconhecida: %1.")
                                            : QStringLiteral("Estações desconhecidas: %1."))
                           .arg(unknown.join(QStringLiteral(", "))));
    GeoPoint point;
    // The point is read only when no station was typed, so an empty or wrong point does not stop a
    // session with typed stations. The value is used just for this test;
    // SessionPrepareButtonClick() reads it again into m_point.
    if (stations.isEmpty() && !ParsePoint(SessionPointEdit->text(), &point, &why))
        throw AppError(QStringLiteral("Ponto do levantamento inválido: %1").arg(why));
    // The combo gives -1 when nothing is selected, which the bound turns into the first entry.
    const RateChoice &rate = Rates[qBound(0, SessionRateCombo->currentIndex(), 2)];
    SessionRequest request;
    request.zoneName = SessionZoneCombo->currentText().trimmed();
    if (!ReadTypedDateTime(SessionStartEdit->text(), &request.startDate, &request.startTime, &why))
        throw AppError(QStringLiteral("Início da sessão não lido: %1.").arg(why));
    if (!ReadTypedDateTime(SessionEndEdit->text(), &request.endDate, &request.endTime, &why))
        throw AppError(QStringLiteral("Fim da sessão não lido: %1.").arg(why));
    request.rate = rate.rate;
    request.intervalSeconds = SessionIntervalSpin->value();
    // The present time goes in as UTC, so that the test for a session that has not ended does not
    // depend on the computer's zone.
    const SessionCheck check = CheckSession(request, QDateTime::currentDateTimeUtc());
    if (!check.ok())
        throw AppError(SessionRuleText(check, request.zoneName, SessionStartEdit, SessionEndEdit, request.intervalSeconds));
    SurveySession session;
    // Start and end are taken from the check, which has resolved the typed dates and times in the
    // named zone.
    session.start = check.start;
    session.end = check.end;
    session.rate = rate.rate;
    session.rinex3 = rate.rinex3;
    session.intervalSeconds = request.intervalSeconds;
    session.orbits = SessionOrbitsCheckBox->isChecked();
    session.destination = SessionFolderEdit->text().trimmed();
    session.stations = stations;
    return session;
}

// Locks the whole tab widget, not just this page, because the other tabs feed this one. Each path
// that sets it must clear it again, on errors too, or the window stays locked.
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

// Starts a preparation and returns long before it ends; the rest runs in callbacks. Everything
// that can be refused from the controls alone is checked first. Typed stations lead to a download
// of exactly those, otherwise the server's folders are listed and listed() goes on.
void SessionTab::SessionPrepareButtonClick()
{
    // The three tests cover the different stages: m_busy the listing and splicing, m_worker a
    // thread not yet cleared away, batchRunning() a download, during which this tab's own busy
    // flag is off.
    if (m_busy || m_worker || m_host.batchRunning())
        return;
    m_host.checkDownloadsAllowed();
    // The first tab's day may have changed since this tab was last entered, so it is taken over
    // before the fields are read.
    followFirstTabDate();
    m_session = sessionOfControls();
    if (m_session.destination.isEmpty()) {
        m_host.tell(QStringLiteral("Escolha o local a ser salvo os arquivos!"));
        return;
    }
    // A null m_search is how spliced() knows that the stations were typed. Left over from an
    // earlier session, it would add that session's passed stations to the list and give a wrong
    // total.
    m_search.reset();
    m_passedLogged = 0;
    if (!m_session.stations.isEmpty()) {
        // The stations typed: fetched and spliced as they are, covering or not.
        SessionCoverageList->clear();
        const QString zoneName = SessionZoneCombo->currentText().trimmed();
        if (const QString alias = SessionZoneAlias(zoneName); !alias.isEmpty())
            m_host.log(QStringLiteral("Fuso %1: %2").arg(zoneName.toUpper(), alias));
        QStringList codes;
        for (const QString &code : std::as_const(m_session.stations))
            codes << code.toUpper();
        m_host.log(QStringLiteral("Sessão: %1; estações pedidas: %2")
                       .arg(SessionSpanText(m_session.start, m_session.end, SessionZone(zoneName)),
                            codes.join(QStringLiteral(", "))));
        m_host.repaintLog();
        // A cancelled run ends here, with nothing spliced and no sessionPrepared(). Otherwise
        // fetched() splices what was downloaded.
        m_host.runJobs(SessionJobs(m_settings, m_session), m_session.destination, [this](const BatchSummary &summary) {
            if (summary.cancelled)
                m_host.log(QStringLiteral("Sessão interrompida"));
            else
                fetched();
        });
        return;
    }
    QString why;
    if (!m_stations.hasPositions(&why))
        throw AppError(QStringLiteral("As posições das estações não são conhecidas: %1.")
                           .arg(why.isEmpty() ? QStringLiteral("o mapa da rede não foi lido") : why));
    // The result needs no test: with no typed stations, sessionOfControls() has already refused a
    // point that cannot be read.
    ParsePoint(SessionPointEdit->text(), &m_point);
    // A swapped or mistyped point is asked about before anything is fetched.
    if (const QString warning = FarPointWarning(m_stations.catalog(), m_point); !warning.isEmpty()) {
        m_host.log(QStringLiteral("Atenção: ") + warning + u'.');
        const QString question = QStringLiteral("Atenção: %1.\n\nPreparar mesmo assim a sessão com as estações mais "
                                                "próximas?")
                                     .arg(warning);
        // A host without a confirm function counts as a no. The coverage list is cleared only
        // after this, so declining keeps the previous session's lines.
        if (!m_host.confirm || !m_host.confirm(question))
            return;
    }
    // Kept in a member because listed() needs it after this method has returned.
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
    // Set before the folders are asked for, because listed() is what clears it, whichever way the
    // listing ends.
    setBusy(true);
    ListSessionFolders(m_transfers, m_settings, m_session, this, [this](const FolderNames &names, const QString &error) {
        RunHandler(m_host.window, [&] { listed(names, error); });
    });
}

// Continues once the server's folders have been listed: chooses the nearest stations whose files
// are there, then starts the first round of downloads. An error or an empty choice unlocks the
// window and ends the preparation.
void SessionTab::listed(const FolderNames &names, const QString &error)
{
    if (!error.isEmpty()) {
        setBusy(false);
        m_host.log(QStringLiteral("Sessão: a pasta %1").arg(error));
        return;
    }
    const SessionStationChoice choice =
        ChooseCoveringStations(m_settings, m_session, ByDistance(m_stations.catalog(), m_point), m_count, 0.0, names);
    // Stations nearer than the chosen ones may be missing from the result, so the log gives the
    // distance of each and the pieces it lacks.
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
    // m_session held no stations up to here; it now takes the chosen ones with their distances,
    // which the map needs next.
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
    // Every station the listing allows, nearest first: those that take the
    // place of one whose files fall short.
    const QList<SessionCandidate> pool =
        ChooseCoveringStations(m_settings, m_session, ByDistance(m_stations.catalog(), m_point), 0, 0.0, names).chosen;
    // The goal drops to what was found: with 5 asked for and 3 available, the search looks for 3
    // and the closing line counts out of 3.
    m_count = int(choice.chosen.size());
    m_search = std::make_shared<CoveringStationSearch>(m_session, pool, m_count);
    // The run locks the tabs itself, and a second click waits for it to end.
    setBusy(false);
    startRound();
}

// One turn of the search: downloads the files of the next stations, then has judgeRound() examine
// them. judgeRound() calls back here until the search is finished.
void SessionTab::startRound()
{
    const SurveySession round = m_search->nextRound();
    // listed() has already logged the first choice, so only later rounds are announced, as
    // replacements.
    if (m_search->choice().rounds > 0) {
        QStringList described;
        for (const QString &code : round.stations)
            described << QStringLiteral("%1 (%2)").arg(code.toUpper(), KilometresText(round.stationKm.value(code)));
        m_host.log(QStringLiteral("Sessão: no lugar das que não cobrem: %1").arg(described.join(QStringLiteral(", "))));
    }
    // The jobs are made from this round's stations alone, so those accepted earlier are not
    // requested again. Cancelling ends the whole search, not just the round.
    m_host.runJobs(SessionJobs(m_settings, round), round.destination, [this](const BatchSummary &summary) {
        if (summary.cancelled)
            m_host.log(QStringLiteral("Sessão interrompida"));
        else
            judgeRound();
    });
}

void SessionTab::judgeRound()
{
    // The download is over and no longer locks the tabs, so they are locked here until the worker
    // has finished.
    setBusy(true);
    const qsizetype count = m_search->round().stations.size();
    m_host.log(QStringLiteral("Sessão: emendando e cortando as observações de %1 %2")
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("estação") : QStringLiteral("estações")));
    m_host.repaintLog();
    // A day at 1 s takes seconds: the window stays alive meanwhile.
    const std::shared_ptr<CoveringStationSearch> search = m_search;
    // The worker holds its own reference to the search, which keeps it alive whatever happens to
    // m_search, and it touches no widget. The search must not be read from the window's thread
    // until finished arrives.
    m_worker = QThread::create([search] { search->judgeRound(); });
    // With this as the context object the lambda runs in the window's thread, where the log and
    // the widgets may be used.
    connect(m_worker, &QThread::finished, this, [this, search] {
        m_worker->deleteLater();
        // Cleared before anything else goes on, since the next round stores its own thread here
        // and the prepare button refuses while it is set.
        m_worker = nullptr;
        RunHandler(m_host.window, [&] {
            const CoveringChoice &choice = search->choice();
            // passedOver grows from round to round, and m_passedLogged remembers how far it was
            // logged. After two in the first round and one more in the second, the second round
            // logs only index 2.
            for (; m_passedLogged < choice.passedOver.size(); ++m_passedLogged) {
                const PassedStation &passed = choice.passedOver[m_passedLogged];
                m_host.log(QStringLiteral("Sessão: %1 (%2) não cobre a sessão: %3; passada à seguinte")
                               .arg(passed.coverage.station.toUpper(), KilometresText(passed.coverage.km), passed.why));
            }
            if (!search->finished()) {
                setBusy(false);
                startRound();
                return;
            }
            // The stations that proved to cover replace those chosen from the listing, so that
            // m_session describes the files actually made.
            m_session.stations.clear();
            m_session.stationKm.clear();
            for (const StationCoverage &coverage : choice.chosen) {
                m_session.stations << coverage.station;
                m_session.stationKm.insert(coverage.station, coverage.km);
            }
            spliced(choice.chosen);
        });
    });
    m_worker->start();
}

// Splices typed stations in a single pass. No station is replaced here: one that falls short is
// still reported by spliced(), with its coverage.
void SessionTab::fetched()
{
    setBusy(true);
    m_host.log(QStringLiteral("Sessão: emendando e cortando as observações de %1 %2")
                         .arg(m_session.stations.size())
                         .arg(m_session.stations.size() == 1 ? QStringLiteral("estação") : QStringLiteral("estações")));
    m_host.repaintLog();
    // A day at 1 s takes seconds: the window stays alive meanwhile.
    auto coverage = std::make_shared<QList<StationCoverage>>();
    // The thread works on a copy, so it shares no state with m_session.
    const SurveySession session = m_session;
    // The worker alone writes the shared list, and it is read only after finished, so no lock is
    // needed.
    m_worker = QThread::create([session, coverage] { *coverage = SpliceStationSessions(session, session.stations); });
    connect(m_worker, &QThread::finished, this, [this, coverage] {
        m_worker->deleteLater();
        m_worker = nullptr;
        RunHandler(m_host.window, [&] { spliced(*coverage); });
    });
    m_worker->start();
}

// The common end of both paths. It unlocks the window first, then logs and lists the coverage of
// each station and reports the result.
void SessionTab::spliced(const QList<StationCoverage> &coverage)
{
    setBusy(false);
    int covered = 0;
    for (const StationCoverage &station : coverage) {
        const QString line = CoverageLine(station);
        m_host.log(QStringLiteral("Sessão: ") + line);
        addCoverageItem(line, station.covered());
        covered += station.covered() ? 1 : 0;
    }
    // Those passed over stay in the list, with why.
    if (m_search) {
        // Added after the stations in use and always in red. They count neither as covered nor in
        // the coverage handed on.
        for (const PassedStation &passed : m_search->choice().passedOver)
            addCoverageItem(QStringLiteral("%1: passada: %2").arg(passed.coverage.station, passed.why), false);
    }
    // After a search the total is the number sought, not the number found: with 3 sought and 2
    // covering, the line reads 2 of 3. For typed stations it is the number of results.
    m_host.log(QStringLiteral("Sessão pronta em %1: %2 de %3 estações cobrem a sessão")
                         .arg(m_session.destination)
                         .arg(covered)
                         .arg(m_search ? m_count : coverage.size()));
    // Sent last, when the window is unlocked and the list is complete, so a receiver sees the tab
    // in its final state.
    emit sessionPrepared(coverage);
}

/*
 * Lets the user pick stations by distance from a point or by clicks on a map, on two tabs with a
 * checkable list. The catalogue is merged into both lists, first from the cache and then from the
 * network update, and the lists' check marks are the one record of what is chosen: the nearest
 * search and map clicks write them, and the map pages are drawn from them. A timer-delayed listing
 * of the chosen day finds the stations without a file, which are greyed and passed over by the
 * search. Codes are compared in lower case throughout, whatever case a list shows.
 */
#include "gui/mainwindow/StationTools.h"
#include "gui/mainwindow/WidgetPlacement.h"

#include "core/stations/DayAvailability.h"
#include "core/stations/StationCache.h"
#include "core/stations/StationCatalogToday.h"
#include "core/stations/StateBorders.h"
#include "core/stations/StationMapPage.h"
#include "core/stations/StationMapUpdate.h"
#include "gui/browser/PaneModule.h"
#include "gui/mainwindow/ErrorReporting.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {

const QColor Grey(128, 128, 128);


// Both examples name the same point: 22 + 40/60 + 48/3600 = 22.68, and S and W stand for the minus
// signs of the decimal form.
const QString PointHint = QStringLiteral(
    "Ponto do levantamento, latitude primeiro:\n"
    "graus decimais (-22.68, -45.00) ou graus, minutos e segundos (22°40'48\"S 45°00'00\"W)");

} // namespace

// The base class is initialised before the members, so host.window is read before host is moved
// from. The lists go into m_tabs before createControls, which finds the pages through the host but
// connects the lists through m_tabs.
StationTools::StationTools(StationToolsHost host, TransferService &transfers, const AppSettings &settings)
    : QObject(host.window)
    , m_host(std::move(host))
    , m_transfers(transfers)
    , m_settings(settings)
{
    // With no map stations yet, this gives the searches and tooltips a catalogue to work on until
    // applyCatalog replaces it.
    m_catalog = CatalogOfToday({});
    m_tabs[0].list = m_host.dailyList;
    m_tabs[1].list = m_host.sheetsList;
    m_tabs[1].upperCase = true;
    createControls();
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setInterval(250);
    connect(&m_dayTimer, &QTimer::timeout, this, &StationTools::checkDay);
}

StationTools::~StationTools()
{
    // The update works through m_transfers and reports to this object, so it goes first; then the
    // transfers asked for with this object as their context, such as the day's listing, are
    // cancelled before the members their callbacks use are gone.
    m_update.reset();
    m_transfers.cancelAll(this);
}

void StationTools::createControls()
{
    // Tab 1: the strip between the lists and "Salvar no diretório:".
    QWidget *page1 = m_host.dailyList->parentWidget();
    // The row fills x = 16 to 281 with gaps of 4: 16 + 116 = 132, 136 + 40 = 176, 180 + 60 = 240,
    // 244 + 37 = 281. A control made wider means moving those after it.
    DailyPointEdit = placed(new QLineEdit(page1), "DailyPointEdit", 16, 211, 116, 20);
    DailyNearestCountSpin = placed(new QSpinBox(page1), "DailyNearestCountSpin", 136, 211, 40, 20);
    DailyNearestButton = placed(new QPushButton(QStringLiteral("Perto de…"), page1), "DailyNearestButton", 180, 211, 60, 20);
    DailyMapButton = placed(new QPushButton(QStringLiteral("Mapa"), page1), "DailyMapButton", 244, 211, 37, 20);
    // Tab 2: under "Baixar informações", beside the station list.
    QWidget *page2 = m_host.sheetsList->parentWidget();
    SheetsPointEdit = placed(new QLineEdit(page2), "SheetsPointEdit", 160, 136, 121, 20);
    SheetsNearestCountSpin = placed(new QSpinBox(page2), "SheetsNearestCountSpin", 160, 160, 40, 20);
    SheetsNearestButton = placed(new QPushButton(QStringLiteral("Perto de…"), page2), "SheetsNearestButton", 204, 160, 77, 20);
    SheetsMapButton = placed(new QPushButton(QStringLiteral("Mapa"), page2), "SheetsMapButton", 160, 186, 121, 22);

    m_tabs[0].point = DailyPointEdit;
    m_tabs[0].count = DailyNearestCountSpin;
    m_tabs[1].point = SheetsPointEdit;
    m_tabs[1].count = SheetsNearestCountSpin;
    for (const Tab &tab : m_tabs) {
        tab.point->setPlaceholderText(QStringLiteral("lat, lon do ponto"));
        tab.point->setToolTip(PointHint);
        tab.count->setRange(1, 150);
        // Set before valueChanged is connected below, so the starting value is not taken for one
        // the user typed.
        tab.count->setValue(3);
        tab.count->setToolTip(QStringLiteral("Quantas estações marcar"));
    }
    for (QPushButton *button : {DailyNearestButton, SheetsNearestButton})
        button->setToolTip(QStringLiteral("Marca na lista as estações mais próximas do ponto; as distâncias vão para o registro"));
    for (QPushButton *button : {DailyMapButton, SheetsMapButton})
        button->setToolTip(QStringLiteral("Mostra no navegador o mapa das estações; um clique numa estação a marca ou desmarca"));

    // A handler can throw: checkNearest throws SilentAbort once it has told the user what is
    // wrong. RunHandler stands between it and Qt, whose signal delivery must not have exceptions
    // pass through it.
    const auto connectHandler = [this](QPushButton *button, void (StationTools::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            RunHandler(m_host.window, [this, handler] { (this->*handler)(); });
        });
    };
    connectHandler(DailyNearestButton, &StationTools::DailyNearestButtonClick);
    connectHandler(DailyMapButton, &StationTools::DailyMapButtonClick);
    connectHandler(SheetsNearestButton, &StationTools::SheetsNearestButtonClick);
    connectHandler(SheetsMapButton, &StationTools::SheetsMapButtonClick);
    // The point and the count typed on one tab serve the other, as long as
    // the other holds nothing of its own.
    for (int t = 0; t < 2; ++t) {
        // textEdited fires for typing but not for setText, so filling the other field does not
        // come back here. Typing "-22" on tab 0 fills an empty tab 1 and notes "-22" as filled;
        // tab 1 then follows further typing until the user edits it, which clears its note.
        connect(m_tabs[t].point, &QLineEdit::textEdited, this, [this, t](const QString &text) {
            m_filledPoint[t].clear();   // the user's own now
            QLineEdit *other = m_tabs[1 - t].point;
            if (other->text().isEmpty() || other->text() == m_filledPoint[1 - t]) {
                other->setText(text);
                m_filledPoint[1 - t] = text;
            }
        });
        connect(m_tabs[t].count, &QSpinBox::valueChanged, this, [this, t](int value) {
            // Unlike setText above, setValue does emit valueChanged. Without this flag the copied
            // value would count as typed on the other tab and end the sharing after one step.
            if (m_sharingCount)
                return;
            // -1 lies outside the range 1 to 150, so it can't equal a count: this tab's value is
            // now the user's own and changes on the other tab leave it alone. If tab 0 goes to 5,
            // tab 1 follows; if tab 1 is then set to 7, tab 0 keeps 5.
            m_filledCount[t] = -1;
            QSpinBox *other = m_tabs[1 - t].count;
            if (other->value() != m_filledCount[1 - t])
                return;
            m_sharingCount = true;
            other->setValue(value);
            m_sharingCount = false;
            m_filledCount[1 - t] = value;
        });
    }
    // The map shown follows its list: a check made in the list shows on it.
    m_mapRefresh.setSingleShot(true);
    // Each change restarts the timer, so a nearest search that alters many items in one go leads
    // to a single redraw, 150 ms after the last of them.
    m_mapRefresh.setInterval(150);
    connect(&m_mapRefresh, &QTimer::timeout, this, [this] {
        // The address field names the page the pane shows.
        const QUrl shown = QUrl(m_host.paneAddress()).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        // Drawn again at its own address: the pane redraws the map it shows.
        if (shown == mapAddress(0) || shown == mapAddress(1))
            m_host.redrawPane(shown.toString());
    });
    for (const Tab &tab : m_tabs)
        connect(tab.list, &QListWidget::itemChanged, &m_mapRefresh, qOverload<>(&QTimer::start));
    // Enter in a point field asks for the nearest stations.
    connect(DailyPointEdit, &QLineEdit::returnPressed, DailyNearestButton, &QPushButton::click);
    connect(SheetsPointEdit, &QLineEdit::returnPressed, SheetsNearestButton, &QPushButton::click);

    // setTabOrder puts its second widget right after its first, so the calls form a chain and have
    // to run from left to right along the strip.
    QWidget::setTabOrder(m_host.dailyTabAfter, DailyPointEdit);
    QWidget::setTabOrder(DailyPointEdit, DailyNearestCountSpin);
    QWidget::setTabOrder(DailyNearestCountSpin, DailyNearestButton);
    QWidget::setTabOrder(DailyNearestButton, DailyMapButton);
    QWidget::setTabOrder(m_host.sheetsTabAfter, SheetsPointEdit);
    QWidget::setTabOrder(SheetsPointEdit, SheetsNearestCountSpin);
    QWidget::setTabOrder(SheetsNearestCountSpin, SheetsNearestButton);
    QWidget::setTabOrder(SheetsNearestButton, SheetsMapButton);
}

// Works once; later calls return at the guard. The cached stations go in first so that the lists
// are usable while the network is asked, and the signal is connected before start so that an early
// finish is not missed.
void StationTools::enableCatalog(const QString &cacheFile)
{
    if (m_enabled)
        return;
    // Has to be set before dailyChoiceChanged at the end, which does nothing while the catalogue
    // is off.
    m_enabled = true;
    if (const std::optional<StationMapCache> cache = ReadStationCache(cacheFile))
        applyCatalog(cache->stations);
    else
        m_mapProblem = QStringLiteral("o mapa da rede ainda não foi lido do servidor");
    m_update = std::make_unique<StationMapUpdate>(m_transfers, m_settings, cacheFile);
    connect(m_update.get(), &StationMapUpdate::finished, this, &StationTools::updateFinished);
    m_update->start();
    dailyChoiceChanged();
}

// Both callbacks hold this object, so the pane must not call them after it is destroyed. mapPage
// answers a request for a page, and mapLinkClicked acts on a click in one.
void StationTools::attachPane(LoadedPane &pane)
{
    pane.setProgramPages([this](const QUrl &address) { return mapPage(address); },
                         [this](const QUrl &link) { mapLinkClicked(link); });
}

// A Fresh outcome leaves the catalogue as enableCatalog set it and clears the problem text. When
// there is no cache, the stations already listed stay, and the reason is kept for checkNearest and
// hasPositions to give.
void StationTools::updateFinished(const MapUpdateOutcome &outcome)
{
    if (outcome.cache) {
        if (outcome.kind != MapUpdateOutcome::Kind::Fresh)
            applyCatalog(outcome.cache->stations);
        m_mapProblem.clear();
    } else {
        m_mapProblem = QStringLiteral("o mapa da rede não pôde ser lido (%1)").arg(outcome.reason);
    }
}

// Can run more than once: rows are added for codes a list lacks, and existing rows keep their
// check marks. The catalogue's codes must be lower case, since they are looked up as they are
// among the lower-cased row texts.
void StationTools::applyCatalog(const QList<StationInfo> &mapStations)
{
    m_catalog = CatalogOfToday(mapStations);
    for (Tab &tab : m_tabs) {
        QSet<QString> listed;
        for (int i = 0; i < tab.list->count(); ++i)
            listed.insert(tab.list->item(i)->text().toLower());
        // The 150 stay as they are; the map's others come after them.
        for (const StationInfo &station : std::as_const(m_catalog)) {
            if (listed.contains(station.code))
                continue;
            auto *item = new QListWidgetItem(tab.upperCase ? station.code.toUpper() : station.code, tab.list);
            // The user-checkable flag and a first check state are both needed for the box to
            // appear; the nearest search and the map work through that box.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setSizeHint(QSize(0, 15));
        }
    }
    refreshItems();
}

namespace {

// A tooltip shows its text as it is: a name from the map is no markup.
QString PlainToolTip(const QString &text)
{
    // An empty text stays empty, because Qt shows no tooltip for it, while an empty paragraph
    // would count as text.
    if (text.isEmpty())
        return text;
    // Escaping comes before the line breaks are put in; the other way round, the <br> tags would
    // be escaped too and appear as text.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))
        + QStringLiteral("</p>");
}

} // namespace

// Tooltips and the grey of the first tab's stations without a file.
void StationTools::refreshItems()
{
    QHash<QString, StationInfo> byCode;
    // True once some station has a position. Until then no station has one, and the "fora do mapa"
    // line would wrongly appear on them all.
    bool mapRead = false;
    for (const StationInfo &station : std::as_const(m_catalog)) {
        byCode.insert(station.code, station);
        mapRead = mapRead || station.hasPosition();
    }
    for (int t = 0; t < 2; ++t) {
        const Tab &tab = m_tabs[t];
        for (int i = 0; i < tab.list->count(); ++i) {
            QListWidgetItem *item = tab.list->item(i);
            const QString code = item->text().toLower();
            QStringList lines;
            const StationInfo station = byCode.value(code);
            if (const QString description = StationDescription(station); !description.isEmpty())
                lines << description;
            if (mapRead && !station.hasPosition())
                lines << QStringLiteral("fora do mapa da rede: estação desativada ou ainda não mapeada");
            if (tab.nearest.contains(code))
                lines << KilometresText(tab.nearest.value(code)) + QStringLiteral(" do ponto");
            // The grey belongs to the first tab, whose day the listing was made for; the second
            // tab's rows keep their normal colour even for the same station.
            const bool greyed = t == 0 && m_withoutFile.contains(code);
            if (greyed)
                lines << QStringLiteral("sem arquivo neste dia");
            item->setToolTip(PlainToolTip(lines.join(u'\n')));
            // An empty brush brings back the list's default colour, so a station greyed for one
            // day recovers when the day changes.
            item->setForeground(greyed ? QBrush(Grey) : QBrush());
        }
    }
}

void StationTools::DailyNearestButtonClick()
{
    checkNearest(0);
}

void StationTools::SheetsNearestButtonClick()
{
    checkNearest(1);
}

void StationTools::DailyMapButtonClick()
{
    showMap(0);
}

void StationTools::SheetsMapButtonClick()
{
    showMap(1);
}

// Replaces the tab's check marks with the nearest stations to its point. It stops with
// SilentAbort, before any mark is changed, when the point can't be read, no station has a
// position, or a far point is not confirmed.
void StationTools::checkNearest(int index)
{
    Tab &tab = m_tabs[index];
    GeoPoint point;
    QString why;
    if (!ParsePoint(tab.point->text(), &point, &why)) {
        m_host.tell(QStringLiteral("Ponto inválido: %1.").arg(why));
        throw SilentAbort{};
    }
    const bool positioned = std::any_of(m_catalog.cbegin(), m_catalog.cend(),
                                        [](const StationInfo &s) { return s.hasPosition(); });
    if (!positioned) {
        m_host.tell(QStringLiteral("As coordenadas das estações ainda não são conhecidas: %1.")
                               .arg(m_mapProblem.isEmpty() ? QStringLiteral("o mapa da rede não foi lido") : m_mapProblem));
        throw SilentAbort{};
    }
    // A point farther than any survey would use is most likely mistyped:
    // nothing is checked, and so nothing fetched, until the user confirms it.
    if (const QString warning = FarPointWarning(m_catalog, point); !warning.isEmpty()) {
        m_host.log(QStringLiteral("Atenção: ") + warning + u'.');
        const QString question = QStringLiteral("Atenção: %1.\n\nMarcar mesmo assim as estações mais próximas?").arg(warning);
        // A host without a confirm callback counts as a "no". The warning is in the log by then,
        // whichever way the question is answered.
        if (!m_host.confirm || !m_host.confirm(question))
            throw SilentAbort{};
    }
    // On the first tab, stations known to have no file that day are passed over.
    QList<StationInfo> candidates;
    QStringList passedOver;
    const QList<StationDistance> all = ByDistance(m_catalog, point);
    for (const StationDistance &d : all) {
        // The sheets too: a station without data on the first tab's day is
        // no base for that day's survey.
        if (m_withoutFile.contains(d.station.code)) {
            // Names only the stations that would have been taken. With a count of 3 and stations
            // A, B, C, D, E by distance, B and E without a file: B is met with one candidate found
            // and is named; E is met with three and is not.
            if (candidates.size() < tab.count->value())
                passedOver << d.station.code;
            continue;
        }
        candidates << d.station;
    }
    const QList<StationDistance> nearest = NearestStations(candidates, point, tab.count->value());
    // Holds the distances of the latest search alone; the tooltips and the map page read them from
    // here.
    tab.nearest.clear();
    QStringList described;
    for (const StationDistance &d : nearest) {
        tab.nearest.insert(d.station.code, d.km);
        described << QStringLiteral("%1 %2").arg(tab.upperCase ? d.station.code.toUpper() : d.station.code,
                                                 KilometresText(d.km));
    }
    // Marks are cleared as well as set, so stations checked earlier by hand do not remain beside
    // the new choice.
    for (int i = 0; i < tab.list->count(); ++i) {
        QListWidgetItem *item = tab.list->item(i);
        item->setCheckState(tab.nearest.contains(item->text().toLower()) ? Qt::Checked : Qt::Unchecked);
    }
    // The match is exact, so the code is put in the case this list shows before it is looked up.
    if (!nearest.isEmpty())
        tab.list->scrollToItem(tab.list->findItems(tab.upperCase ? nearest.first().station.code.toUpper()
                                                                  : nearest.first().station.code,
                                                   Qt::MatchExactly)
                                   .value(0));
    refreshItems();
    QString line = QStringLiteral("Perto de %1: %2").arg(FormatPoint(point), described.join(QStringLiteral("; ")));
    if (!passedOver.isEmpty())
        line += QStringLiteral(" (sem arquivo neste dia: %1)").arg(passedOver.join(QStringLiteral(", ")));
    m_host.log(line);
}

// These addresses are the keys that tie the pieces together: showMap and showSessionMap open them,
// mapPage recognises them, and clicks and redraws are matched against them. An index other than 0
// or 1 gives the session's page.
QUrl StationTools::mapAddress(int tab)
{
    return QUrl(QString::fromLatin1(kStationMapScheme)
                + (tab == 0   ? QStringLiteral(":/dados-rbmc")
                   : tab == 1 ? QStringLiteral(":/descritivos-rbmc")
                              : QStringLiteral(":/sessao")));
}

bool StationTools::hasPositions(QString *why) const
{
    for (const StationInfo &station : m_catalog) {
        if (station.hasPosition())
            return true;
    }
    // Filled only when the answer is false, and it can be empty if no problem has been recorded;
    // checkNearest puts a general reason in its place in that case.
    if (why)
        *why = m_mapProblem;
    return false;
}

// The point and stations are stored before the page is opened, because mapPage reads them when the
// pane asks for it.
void StationTools::showSessionMap(const GeoPoint &point, const QHash<QString, double> &chosen)
{
    m_sessionPoint = point;
    m_sessionStations = chosen;
    m_host.showInPane(mapAddress(2).toString());
}

void StationTools::showMap(int tab)
{
    m_host.showInPane(mapAddress(tab).toString());
}

// Builds the page afresh from the current state at each request, which is why a reload is enough
// to show a change. An address that is none of the three pages gives nullopt.
std::optional<StationMapView> StationTools::mapPage(const QUrl &address) const
{
    const QUrl page = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Brazil's borders from Debian's chart; without it, the grid alone.
    QString chartProblem;
    if (page == mapAddress(2)) {
        StationMapView view;
        view.stations = m_catalog;
        view.address = page;
        view.title = QStringLiteral("Estações da RBMC — Sessão");
        for (auto it = m_sessionStations.cbegin(); it != m_sessionStations.cend(); ++it)
            view.checked.insert(it.key());
        view.surveyPoint = m_sessionPoint;
        view.nearest = m_sessionStations;
        view.borders = BrazilBorders(DefaultChartFile(), 0.02, &chartProblem);
        return view;
    }
    const int index = page == mapAddress(0) ? 0 : page == mapAddress(1) ? 1 : -1;
    if (index < 0)
        return std::nullopt;
    const Tab &tab = m_tabs[index];
    StationMapView view;
    view.stations = m_catalog;
    view.address = page;
    view.title = index == 0 ? QStringLiteral("Estações da RBMC — Dados RBMC")
                            : QStringLiteral("Estações da RBMC — Descritivos");
    for (int i = 0; i < tab.list->count(); ++i) {
        if (tab.list->item(i)->checkState() == Qt::Checked)
            view.checked.insert(tab.list->item(i)->text().toLower());
    }
    GeoPoint point;
    // Distances are shown only beside a point that can be read; otherwise the page has neither.
    if (ParsePoint(tab.point->text(), &point)) {
        view.surveyPoint = point;
        view.nearest = tab.nearest;
    }
    if (index == 0)
        view.withoutFile = m_withoutFile;
    view.borders = BrazilBorders(DefaultChartFile(), 0.02, &chartProblem);
    return view;
}

void StationTools::mapLinkClicked(const QUrl &link)
{
    const QUrl page = link.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    const int index = page == mapAddress(0) ? 0 : page == mapAddress(1) ? 1 : -1;
    const QString code = StationOfMapLink(link);
    // The session's page gives -1 here, so a click on its stations changes no list.
    if (index < 0 || code.isEmpty())
        return;
    if (!m_host.listsTakeInput()) {
        // The tab lock: the lists take no input while a batch runs. The
        // page shows the lists as they are.
        m_host.reloadPane();
        return;
    }
    QListWidget *list = m_tabs[index].list;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (item->text().toLower() == code) {
            // No reload is needed here: the change of state emits itemChanged, which starts the
            // redraw timer. The locked case above changes no item and so has to reload for itself.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            list->scrollToItem(item);
            return;
        }
    }
}

void StationTools::dailyChoiceChanged()
{
    // Restarting the timer joins quick changes into one check: with changes at 0, 100 and 200 ms,
    // checkDay runs once, at about 450 ms.
    if (m_enabled)
        m_dayTimer.start();
}

QString StationTools::dailyPoint() const
{
    return DailyPointEdit->text();
}

// Brings the set of stations without a file in line with the chosen day and product. The old marks
// are cleared at once, so that while the new listing runs no station is greyed for a day that is
// no longer chosen.
void StationTools::checkDay()
{
    const DailyFileChoice choice = m_host.dailyChoice();
    const QDate day = choice.day;
    const ProductId product = choice.product;
    if (day == m_day && product == m_dayProduct)
        return;
    // A new date ends the listing of the one before.
    std::exchange(m_dayListing, {}).cancel();
    const bool firstCheck = !m_dayChecked;
    m_dayChecked = true;
    m_day = day;
    m_dayProduct = product;
    m_withoutFile.clear();
    refreshItems();
    if (!day.isValid())
        return;
    // A day's files are published once the day has ended (UTC): before,
    // no station has them, and that says nothing of the stations.
    if (day >= QDateTime::currentDateTimeUtc().date()) {
        // The first check stays quiet, so that the day found at startup puts no line in the log,
        // and a day already spoken of is not repeated directly.
        if (!firstCheck && day != m_dayNotYetSaid) {
            m_dayNotYetSaid = day;
            m_host.log(QStringLiteral("Os arquivos de %1 ainda não existem: cada dia é publicado depois que "
                                            "termina (UTC).")
                                 .arg(day.toString(QStringLiteral("dd/MM/yyyy"))));
        }
        return;
    }
    m_dayListing = ListFolderFromSources(m_transfers, DayFolderSources(m_settings, day, product), this,
                                         [this, day](ListingResult result) { dayListed(day, result); },
                                         DayFolderBounds(product));
}

void StationTools::dayListed(const QDate &day, const ListingResult &result)
{
    if (day != m_day)
        return;   // a listing of a date no longer shown
    m_dayListing = {};
    // A missing folder is an answer rather than a failure, so it goes on to the marking below.
    if (!result.ok() && !result.folderMissing) {
        // Unknown is not "none": nothing is greyed, and the log says why.
        m_host.log(QStringLiteral("Não foi possível saber quais estações têm arquivo em %1: %2")
                             .arg(day.toString(QStringLiteral("dd/MM/yyyy")), result.error));
        return;
    }
    // The codes come from the rows rather than the catalogue, so a listed station that the map
    // lacks is judged too.
    QStringList codes;
    for (int i = 0; i < m_tabs[0].list->count(); ++i)
        codes << m_tabs[0].list->item(i)->text().toLower();
    const QSet<QString> present = StationsWithFile(result.entries, day, codes, m_dayProduct);
    for (const QString &code : std::as_const(codes)) {
        if (!present.contains(code))
            m_withoutFile.insert(code);
    }
    refreshItems();
    // Sent after the greys are in place, and only when a listing has given an answer: an invalid
    // day, one not yet ended or a failed listing ends without it.
    emit dayMarked(day);
}

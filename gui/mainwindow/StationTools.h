#pragma once

#include "core/products/ProductTable.h"
#include "core/transfer/TransferService.h"
#include "core/listing/RemoteListing.h"
#include "core/settings/AppSettings.h"
#include "core/stations/Geodesy.h"
#include "core/stations/StationInfo.h"
#include "core/stations/StationMapPage.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class LoadedPane;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
class StationMapUpdate;
struct MapUpdateOutcome;

// The day the first tab asks for and the daily file of it.
struct DailyFileChoice {
    QDate day;   // invalid while the fields hold none
    ProductId product = ProductId::RbmcDaily;
};

// What the station tools use of the window they serve.
struct StationToolsHost {
    QWidget *window = nullptr;          // where their error boxes open
    QListWidget *dailyList = nullptr;   // the first tab's stations, lower case; the tools go on its page
    QListWidget *sheetsList = nullptr;  // the second tab's, upper case
    QWidget *dailyTabAfter = nullptr;   // the controls the tools follow in the tab order
    QWidget *sheetsTabAfter = nullptr;
    std::function<DailyFileChoice()> dailyChoice;
    std::function<bool()> listsTakeInput;   // false under the tab lock of a running batch
    std::function<void(const QString &line)> log;
    std::function<void(const QString &text)> tell;   // a message box
    std::function<bool(const QString &question)> confirm;   // a yes/no box: true for yes
    std::function<QString()> paneAddress;            // the address field's text
    // Into the address field and the pane, which it creates at need;
    // throws AppError when the pane refuses.
    std::function<void(const QString &address)> showInPane;
    // When the pane exists: the page drawn again at its address, or reloaded.
    std::function<void(const QString &address)> redrawPane;
    std::function<void()> reloadPane;
};

// The station catalog of today in the window: the stations of the
// network's map that the 150 lack, added to the two station lists; each
// item's tooltip; the "Perto de…" controls of the first two tabs; the
// stations without a file on the first tab's day, greyed; the map drawn in
// the browser pane, whose clicks check and uncheck items.
//
// Controls, in free space of the tabs (nothing laid out moves):
//   tab 1, under the lists: DailyPointEdit (the point), DailyNearestCountSpin (how many),
//          DailyNearestButton "Perto de…", DailyMapButton "Mapa"
//   tab 2, under the map list's button: SheetsPointEdit, SheetsNearestCountSpin, SheetsNearestButton, SheetsMapButton
class StationTools : public QObject {
    Q_OBJECT

public:
    StationTools(StationToolsHost host, TransferService &transfers, const AppSettings &settings);
    ~StationTools() override;

    // Reads the cache of the network's map, fills the lists from it, and
    // from then on refreshes it when old and marks the first tab's day.
    // Without a call the lists keep the 150 codes alone and nothing is
    // asked of the server.
    void enableCatalog(const QString &cacheFile);
    // The pane serves the map and reports its clicks here.
    void attachPane(LoadedPane &pane);
    // The first tab's day or file has changed: its stations without a file
    // are looked for again once the catalog is on.
    void dailyChoiceChanged();

    const QList<StationInfo> &catalog() const { return m_catalog; }
    // Whether the catalog knows where the stations are; why not, when not.
    bool hasPositions(QString *why = nullptr) const;
    // Addresses of the maps: the two tabs' (0, 1) and the session's (2).
    static QUrl mapAddress(int tab);
    // Shows the session's map: its point and the stations chosen for it.
    void showSessionMap(const GeoPoint &point, const QHash<QString, double> &chosen);
    // The point typed on the first tab.
    QString dailyPoint() const;

signals:
    // The first tab's day has been looked at: its stations with no file are greyed.
    void dayMarked(const QDate &day);

private:
    // Handlers.
    void DailyNearestButtonClick();   // "Perto de…", tab 1
    void DailyMapButtonClick();   // "Mapa", tab 1
    void SheetsNearestButtonClick();   // "Perto de…", tab 2
    void SheetsMapButtonClick();   // "Mapa", tab 2

    // The map shown at a program address; none for an address of no map.
    std::optional<StationMapView> mapPage(const QUrl &address) const;
    void mapLinkClicked(const QUrl &link);

    QLineEdit *DailyPointEdit = nullptr;
    QSpinBox *DailyNearestCountSpin = nullptr;
    QPushButton *DailyNearestButton = nullptr;
    QPushButton *DailyMapButton = nullptr;
    QLineEdit *SheetsPointEdit = nullptr;
    QSpinBox *SheetsNearestCountSpin = nullptr;
    QPushButton *SheetsNearestButton = nullptr;
    QPushButton *SheetsMapButton = nullptr;

    struct Tab {
        QListWidget *list = nullptr;
        QLineEdit *point = nullptr;
        QSpinBox *count = nullptr;
        bool upperCase = false;
        QHash<QString, double> nearest;   // of the last "Perto de…"
    };

    void createControls();
    void applyCatalog(const QList<StationInfo> &mapStations);
    void updateFinished(const MapUpdateOutcome &outcome);
    void refreshItems();
    void checkNearest(int tab);
    void showMap(int tab);
    void checkDay();
    void dayListed(const QDate &day, const ListingResult &result);

    StationToolsHost m_host;
    TransferService &m_transfers;
    AppSettings m_settings;
    Tab m_tabs[2];
    bool m_enabled = false;
    QList<StationInfo> m_catalog;
    QString m_mapProblem;   // why the stations' positions are not known
    std::unique_ptr<StationMapUpdate> m_update;

    QTimer m_dayTimer;
    QTimer m_mapRefresh;         // redraws the map shown once its list has changed
    QDate m_day;                 // the day listed or being listed
    ProductId m_dayProduct = ProductId::RbmcDaily;   // the daily file looked for
    bool m_dayChecked = false;   // the start-up check is done: it says nothing
    QDate m_dayNotYetSaid;       // the day whose files do not exist yet, last said so
    FolderLookup m_dayListing;
    QSet<QString> m_withoutFile;
    // The session's map: its point and its stations with their distances.
    std::optional<GeoPoint> m_sessionPoint;
    QHash<QString, double> m_sessionStations;
    // What the other tab wrote into each tab's point and count; a tab the
    // user gave its own holds an empty text, -1.
    QString m_filledPoint[2];
    int m_filledCount[2] = {3, 3};
    bool m_sharingCount = false;
};

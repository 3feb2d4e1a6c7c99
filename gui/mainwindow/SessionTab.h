#pragma once

#include "core/session/SurveySession.h"
#include "core/settings/AppSettings.h"

#include "core/downloads/BatchReport.h"

#include <QObject>

#include <memory>

#include <functional>

class ConfigFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QThread;
class QWidget;
class StationTools;
class TransferService;

// What the session tab uses of the window it joins.
struct SessionTabHost {
    QWidget *window = nullptr;    // where its error boxes open
    QTabWidget *tabs = nullptr;   // the tab set it joins; locked while it works
    std::function<QString()> firstTabFolder;   // the folder typed on the first tab
    std::function<QDate()> firstTabDate;       // the day chosen on the first tab; invalid when none
    // The folder chooser, opened at the field's folder: false when cancelled;
    // throws AppError when the folder typed could not be created.
    std::function<bool(const QString &fieldText, QString *folder)> chooseFolder;
    std::function<bool()> batchRunning;
    std::function<void()> checkDownloadsAllowed;   // throws AppError when refused
    std::function<void(const QString &line)> log;
    std::function<void()> repaintLog;
    std::function<void(const QString &text)> tell;   // a message box
    std::function<bool(const QString &question)> confirm;   // a yes/no box: true for yes
    // The window's download run of these jobs into destination; after runs
    // once it has ended. Throws as the window's own downloads do.
    std::function<void(QList<DownloadJob> jobs, const QString &destination,
                       std::function<void(const BatchSummary &summary)> after)>
        runJobs;
};

// The window's fourth tab, "Sessão": a survey session's base data in one
// action. From a point, a count, a start and an end in a time zone, it
// lists the folders the session touches, takes the nearest stations whose
// files cover it (the log says which were passed over and why), shows them
// on the map, fetches and unpacks their files (and the orbits and clocks)
// through the window's download run, and splices each station's session
// into one file, with a coverage line per station in the log and the list.
// A station whose spliced session falls short is named with why and the
// next nearest is fetched in its place (CoveringStationSearch). Stations
// typed in "Estações" are used as they are, covering or not. The dates
// follow the first tab's day until the user types them.
class SessionTab : public QObject {
    Q_OBJECT

public:
    SessionTab(SessionTabHost host, TransferService &transfers, const AppSettings &settings, StationTools &stations);
    ~SessionTab() override;

    // The choices kept between runs: point, count, zone, data, interval,
    // orbits and folder (not the times: each survey has its own).
    void restoreChoices(const ConfigFile &file);
    void saveChoices(ConfigFile &file) const;

    // The rover's observation file fills the point, the start and end (in
    // the tab's zone), the data and the interval, and names the rover;
    // empty on success, else why the file makes no session (controls kept).
    QString loadRoverFile(const QString &path);

signals:
    // The session's files have been spliced; coverage holds one per station.
    void sessionPrepared(const QList<StationCoverage> &coverage);

private:
    // Handlers.
    void SessionPrepareButtonClick();
    void SessionFolderButtonClick();
    void SessionRoverButtonClick();

    // The session the controls describe, its stations still to choose;
    // throws AppError with what is wrong.
    SurveySession sessionOfControls() const;

    QWidget *SessionTabSheet = nullptr;
    QLineEdit *SessionPointEdit = nullptr;
    QSpinBox *SessionNearestCountSpin = nullptr;
    QLineEdit *SessionStationsEdit = nullptr;
    QLineEdit *SessionStartEdit = nullptr;
    QLineEdit *SessionEndEdit = nullptr;
    QComboBox *SessionZoneCombo = nullptr;
    QComboBox *SessionRateCombo = nullptr;
    QSpinBox *SessionIntervalSpin = nullptr;
    QCheckBox *SessionOrbitsCheckBox = nullptr;
    QLineEdit *SessionFolderEdit = nullptr;
    QPushButton *SessionFolderButton = nullptr;
    QPushButton *SessionPrepareButton = nullptr;
    QListWidget *SessionCoverageList = nullptr;
    QPushButton *SessionRoverButton = nullptr;
    QLabel *SessionRoverLabel = nullptr;

    void createRoverControls(QWidget *page);

    void createControls();
    void listed(const FolderNames &names, const QString &error);
    void fetched();
    void spliced(const QList<StationCoverage> &coverage);
    void fillFromOtherTabs();
    void followFirstTabDate();
    void markTimeField(QLineEdit *field);
    void placeControls();
    void wrapCoverageItems();
    void addCoverageItem(const QString &line, bool covered);
    void startRound();
    void judgeRound();
    void setBusy(bool busy);
    bool eventFilter(QObject *watched, QEvent *event) override;

    SessionTabHost m_host;
    TransferService &m_transfers;
    AppSettings m_settings;
    StationTools &m_stations;
    SurveySession m_session;      // the one being prepared
    GeoPoint m_point;
    int m_count = 0;
    bool m_busy = false;
    QThread *m_worker = nullptr;  // the splice, while it runs
    std::shared_ptr<CoveringStationSearch> m_search;   // the nearest, chosen by what their files hold
    qsizetype m_passedLogged = 0;
    bool m_startTyped = false;    // the user typed the start: it no longer follows the first tab
    bool m_endTyped = false;
};

#pragma once

#include "core/settings/AppSettings.h"
#include "gui/browser/PaneModule.h"
#include "gui/mainwindow/DatePanel.h"
#include "core/downloads/BatchReport.h"
#include "core/downloads/DownloadJob.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class DownloadRun;
class WholeFileRecord;
class SessionTab;
class StationTools;
class FolderLock;
class TransferService;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QToolButton;
class RadioGroup;

// The main window. Controls and handlers keep the names of the window's
// layout (Edit1, BitBtn1Click, ...), so the layout tables map one to one.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(const AppSettings &settings, QWidget *parent = nullptr);
    ~TForm1() override;

    // Size of the area the controls cover at the window's default size;
    // smaller windows scroll, larger ones give the room to the pane and the log.
    static constexpr QSize kClientSize{825, 539};

    // Restores the choices kept in this settings file (per tab the folder,
    // the checked items and the date mode; the window's size) and keeps
    // them there when the window closes. Without a call nothing is kept.
    void rememberChoicesIn(const QString &settingsFile);
    // The station catalog of today, kept in this cache file: the network's
    // map adds stations, tooltips and positions to the lists, and the first
    // tab's day greys the stations without a file. Without a call the
    // lists hold the 150 codes alone and nothing is asked of the server.
    void enableStationCatalog(const QString &cacheFile);
    // Remembers the files found whole in this record (the one vantolo-get
    // keeps), so that a second download need not read them through again.
    // Without one, each download reads what is already there.
    void rememberWholeFilesIn(const QString &recordFile) { m_wholeFileRecordFile = recordFile; }
    // The station tools and the session tab, for their signals.
    StationTools *stations() const { return m_stations.get(); }
    SessionTab *session() const { return m_session.get(); }
    // Settings that could not be used, shown once in the credits strip.
    void showSettingsProblems(const QStringList &messages);
    // A server the settings named could not be used: every download is
    // refused with this text rather than go to a default in its place.
    void refuseDownloads(const QString &why) { m_downloadRefusal = why; }

    // A line at the end of the log.
    void appendLog(const QString &line);
    // A download run is under way, or waiting for its folder.
    bool isBatchRunning() const;
    // The browser pane, created at the first need; AppError when the
    // browser cannot load.
    LoadedPane &pane();
    bool hasPane() const { return m_pane != nullptr; }

signals:
    // The tab set took a new size (the window grew or shrank): a tab whose
    // controls should use the room follows its page's size.
    void tabAreaResized(const QSize &pageSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Throws AppError when downloads are refused.
    void checkDownloadsAllowed() const;
    void repaintLog();
    void navigatePane(const QString &url);   // throws AppError when the pane refuses
    // Into the address field and the pane; throws AppError when the pane refuses.
    void showInPane(const QString &address);
    void showMessage(const QString &text);
    // The folder chooser, opened at the field's folder. False when cancelled;
    // throws AppError when the folder typed could not be created.
    bool chooseFolder(const QString &fieldText, QString *folder);
    // The browser pane, created at the first need: soon after the window
    // first shows, or by a navigation that comes before. Null, with the
    // reason, when the browser cannot load.
    LoadedPane *loadPane(QString *error);

    // Handlers.
    void FormCreate();
    void Button2Click();
    void Label21Click();
    void RadioGroup1Click();
    void RadioGroup2Click();
    void DateTimePicker1Change();
    void DateTimePicker2Change();
    void MaskEdit3Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn6Click();
    void BitBtn5Click();
    void BitBtn7Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void Edit2KeyDown(int key);

    void createControls();
    void createStationTools();
    void createSessionTab();
    bool askYesNo(const QString &question);   // a yes/no box, "Não" the default
    void createTab1(QWidget *page);
    void createTab2(QWidget *page);
    void createTab3(QWidget *page);
    void createCreditsStrip(QWidget *client);
    void setTabOrder();
    void connectHandlers();
    // Connects a control's signal to a handler run under the standard error box.
    template<typename Sender, typename Signal>
    void connectHandler(Sender *sender, Signal signal, void (TForm1::*handler)());
    void runDownloadJob(DownloadJob job, const QLineEdit *destination);

    using AfterRun = std::function<void(const BatchSummary &summary)>;
    // Runs the jobs in order into destination (the tab lock, the folder
    // lock, the log and the progress strip as for one); the pane goes to
    // paneAddress unless it is empty. after runs once the run has ended.
    // Throws SilentAbort when the destination cannot be had (the user has
    // been told), AppError when the run cannot start.
    void runDownloadJobs(QList<DownloadJob> jobs, const QString &destination, const QString &paneAddress,
                         AfterRun after = {});

    // Gives the room beyond the default size to the pane, its address
    // field and buttons, the tab set and the log; the strip follows the
    // window's foot.
    void layoutGrowingControls();
    // The log keeps its last line in view unless the user scrolled up.
    void keepLogFollowing();
    // The list of what arrived and "Abrir pasta", under the pane once a run has ended.
    void showArrived();
    void hideArrived();
    void restoreChoices();
    void saveChoices() const;

    // Starts the engine on a job whose folder this window holds.
    void startRun(const QList<DownloadJob> &jobs);
    void stopWaitingForFolder();
    // What a running batch shows in the window.
    void connectRun();
    void showProgress(const BatchProgress &progress);
    void showSummary(const BatchSummary &summary);

    AppSettings m_settings;
    QString m_downloadRefusal;
    // Every transfer of the window; outlives everything that uses it.
    std::unique_ptr<TransferService> m_transfers;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_client = nullptr;
    QString m_choicesFile;
    std::unique_ptr<LoadedPane> m_pane;
    std::unique_ptr<StationTools> m_stations;
    std::unique_ptr<SessionTab> m_session;   // the fourth tab
    DatePanel m_panel1;
    DatePanel m_panel3;
    std::unique_ptr<DownloadRun> m_run;
    QString m_shownFolder;        // the folder the address field got for the run
    QStringList m_servedFolders;  // the folders its stored files came from
    // The files found whole, so that a second download need not read them through.
    QString m_wholeFileRecordFile;
    std::unique_ptr<WholeFileRecord> m_wholeFiles;
    // The destination of the batch running or about to: another run (a
    // second window, vantolo-get) writing there makes this one wait.
    std::unique_ptr<FolderLock> m_folderLock;
    std::optional<QList<DownloadJob>> m_jobsWaitingForFolder;
    AfterRun m_afterRun;   // the caller's step once the run has ended
    QTimer *m_folderRetry = nullptr;
    bool m_logFollows = true;
    // What the run under way, or the last one, did, as the window counts it.
    QString m_runDestination;
    QStringList m_arrived;   // stored names, in the order they arrived
    int m_fetched = 0;
    int m_present = 0;
    int m_failed = 0;

    // The controls, named after the window's layout; their object names are the
    // same (BatchProgressLabel's is "BatchProgress"), and tests find them by these.
    // Outside the tab set.
    QLineEdit *Edit2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    // WebBrowser1, the pane's area, comes with the pane.
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label16 = nullptr;
    QLabel *Label17 = nullptr;
    QLabel *Label21 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Label18 = nullptr;
    QLabel *Label20 = nullptr;
    QLabel *Label19 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *BatchProgressLabel = nullptr;
    QProgressBar *BatchProgressBar = nullptr;   // files and bytes, while a run lasts
    QListWidget *ArrivedList = nullptr;         // what the last run stored
    QPushButton *OpenFolderButton = nullptr;    // "Abrir pasta": the last run's destination
    QPushButton *CloseArrivedButton = nullptr;

    // Tab 1: RBMC daily files.
    QWidget *TabSheet1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    RadioGroup *RadioGroup1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QLineEdit *MaskEdit2 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QCheckBox *Rinex3CheckBox = nullptr;   // RINEX 3 instead of the RINEX 2 zip
    QCheckBox *UnpackDailyFilesCheckBox = nullptr;   // unpack what arrives

    // Tab 2: station descriptions and network maps.
    QWidget *TabSheet2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QListWidget *CheckListBox2 = nullptr;
    QListWidget *CheckListBox3 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QPushButton *Button1 = nullptr;

    // Tab 3: SP3 orbit products.
    QWidget *TabSheet3 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Label15 = nullptr;
    RadioGroup *RadioGroup2 = nullptr;
    QLineEdit *MaskEdit3 = nullptr;
    QLineEdit *MaskEdit4 = nullptr;
    QDateTimeEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *BitBtn7 = nullptr;
    QListWidget *CheckListBox4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr;
    QLineEdit *Edit7 = nullptr;
    QCheckBox *UnpackSp3CheckBox = nullptr;   // unpack what arrives
    QCheckBox *ClockFilesCheckBox = nullptr;   // the IGS clocks beside the orbits
};

#pragma once

#include "core/app_update/app_update_decision.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QQuickWindow;
class PreferenceStore;
class ReaderPrefsNotifier;
class RootView;


// The application's start-up: every independent initialisation is started at once and timed, then exactly
// what the first frame needs is awaited in a fixed order; the UI starts, and once the first frame is drawn
// the timings are reported and the deferred work runs.
class AppMain : public QObject
{
    Q_OBJECT
public:
    AppMain(QStringList arguments, QQuickWindow *window, QObject *parent = nullptr);
    ~AppMain() override;

    // Starts the sequence; it goes on in the event loop. A preference store that cannot be opened ends the
    // process with exit code 1 and a clear message, since nothing can start without it.
    void start();

    QCoro::Task<> run();

    // The screens of the areas the root view does not reach itself (backup, lamps, wallet, stats, the speech
    // voices, ...), by the names the routes give; tests that show those routes call it too.
    static void registerScreens();
    // What the shell and the root view answer for areas below them: the shortcut host's sidebar toggle and its
    // import and add-novel sheets, and whether the sidebar gives books a row (the library shelf's first kind).
    // Installed before the first screen; tests that show the root call it too.
    static void installShellHooks();
    // One answerer for what the settings hub, the account screen and the share cards show of other areas (the
    // coins, the progression, the blocked readers, the community profile's nickname). Installed after the profile
    // source, whose changes it passes on; tests that check that wiring call it too.
    static void installSettingsNeighbours();
    // What the backup jobs need from the accounts, the reader and the settings; tests that check that wiring call
    // it too.
    static void installBackupHooks();

    // Runs `action`; any failure becomes one line "[main] <label> failed (continuing): <error>".
    static QCoro::Task<> guard(QString label, std::function<QCoro::Task<>()> action);
    // The resume step that tops up the automatic downloads of the novel read last; never fails, a failure is
    // logged as "[App resume] auto-download top-up failed: " and the error.
    static QCoro::Task<> topUpAutoDownloads();

    // After the first frame: a device found to be e-ink on its first start also reads on the e-ink reader theme.
    // The one-shot marker is taken first, so the reader's theme is switched at most once and a later choice of
    // the user stands.
    static QCoro::Task<> applyEinkReaderSeed(PreferenceStore &prefs, ReaderPrefsNotifier &reader);

    const AppUpdateDecision &updateDecision() const { return m_updateDecision; }
    QStringList resumeStack() const { return m_resumeStack; }
    RootView *rootView() const { return m_rootView.get(); }

signals:
    // The first frame has been drawn and reported.
    void firstFrameReported(bool resumedIntoReader);
    // The post-first-frame work has started all of its steps.
    void deferredInitDone();

private:
    void startUi();
    // Statistics, experience, the wallet, the achievements and their celebrations, and the progress pages
    // (progression_links.cpp).
    void installProgression();
    void wireAchievementCelebrations();
    QCoro::Task<> deferredInit(bool resumedIntoReader);
    // The work after the first frame that is started and never awaited (background_steps.cpp): the sweeps,
    // reminders and caches; what follows the window away and back; the book sync's pending changes and the
    // download engine on leaving and returning.
    void startHousekeeping();
    void followForeground();
    void followForegroundTransfers();
    // The book sync's pushes, its start-up backfill and the book cloud's kicks (book_sync_links.cpp).
    void wireBookSync();
    // What still writes as it ends, ended while the database is open (both ways out run it before the close;
    // the second finds nothing left).
    void endBeforeDatabaseClose();
    void shutdown();
    // The end of the run, once: what the window's close has not ended yet, the database's close (awaited by
    // `finish`), then the services.
    void endRun(const std::function<void(QCoro::Task<>)> &finish);
    // The display went away (a logout, a lost X server): the toolkit ends the process as soon as its handler
    // of that returns, and its event loop cannot turn again. The run ends as a quit ends it first, its waits
    // turned through the posted events alone.
    void endForLostDisplay();
    static void onToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList m_arguments;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<RootView> m_rootView;
    // Set when shut-down begins: a start-up still in flight stops at its next step and builds no view.
    bool m_shuttingDown = false;
    bool m_ended = false;
    AppUpdateDecision m_updateDecision = NoUpdate{};
    QStringList m_resumeStack;
    std::optional<QCoro::Task<>> m_running;
    std::vector<QCoro::Task<>> m_background;
    int m_bookShelfListener = 0;
};

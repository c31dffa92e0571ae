#pragma once

#include "core/router/nav_prefs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QSet>
#include <QUrl>

class AppRouter;
class AppDatabase;
class ClientBatchOrchestrator;

// Opens the downloads screen: switches to its tab when the downloads tab sits in slot 1 or 2 of the bar,
// pushes it otherwise.
void openDownloads(AppRouter &router, const NavTabsConfig &tabs);
// The same decision as a value, for tests and QML: true for switching.
bool downloadsOpensAsTab(const NavTabsConfig &tabs);

// The bulk translations the downloads screen lists under "Translating"; the translation area fills it. Each
// row: novelKey, title, status ("queued" or "running"), done, failed, total.
class DownloadsTranslatingSource : public QObject
{
    Q_OBJECT
public:
    static DownloadsTranslatingSource &instance();
    std::function<QVariantList()> rows;
    std::function<void(const QString &novelKey)> stop;

signals:
    void changed();
};

// The downloads screen's rows, from `download_jobs` and the library, in the sections the screen shows.
class DownloadsScreenModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList downloading READ downloading NOTIFY changed)
    Q_PROPERTY(QVariantList completed READ completed NOTIFY changed)
    Q_PROPERTY(QVariantList failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList translating READ translating NOTIFY changed)
    // Novels read from whose downloads do not reach the end of the book from the chapter being read, most
    // recently read first: each map with novelKey, title, chapterCount, fromChapter (one-based) and missing.
    Q_PROPERTY(QVariantList behind READ behind NOTIFY changed)
    // The header's figures: the chapters saved for reading offline, and the novels they belong to.
    Q_PROPERTY(int savedChapters READ savedChapters NOTIFY changed)
    Q_PROPERTY(int savedNovels READ savedNovels NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool nothingSaved READ nothingSaved NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
public:
    // `engine` null: the application's download engine.
    explicit DownloadsScreenModel(ClientBatchOrchestrator *engine = nullptr, AppDatabase *db = nullptr,
                                  QObject *parent = nullptr);

    QVariantList downloading() const { return m_downloading; }
    QVariantList completed() const { return m_completed; }
    QVariantList failed() const { return m_failed; }
    QVariantList translating() const;
    QVariantList behind() const { return m_behind; }
    int savedChapters() const { return m_savedChapters; }
    int savedNovels() const { return m_savedNovels; }
    bool isEmpty() const
    {
        return m_downloading.isEmpty() && m_completed.isEmpty() && m_failed.isEmpty() && translating().isEmpty()
            && m_behind.isEmpty();
    }
    // The screen's "nothing saved yet": no list has a row and no chapter is saved. Once the finished entries
    // are cleared, the chapters they saved stay on the device and the header still counts them.
    bool nothingSaved() const { return isEmpty() && m_savedChapters == 0; }
    bool loaded() const { return m_loaded; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void cancel(const QString &jobId);
    Q_INVOKABLE void retry(const QString &jobId);
    Q_INVOKABLE void remove(const QString &jobId);
    // The same for every job of a row; `getMissing` starts again only the row's jobs that saved too little.
    Q_INVOKABLE void cancelRow(const QVariantMap &row);
    Q_INVOKABLE void retryRow(const QVariantMap &row);
    Q_INVOKABLE void getMissing(const QVariantMap &row);
    Q_INVOKABLE void removeRow(const QVariantMap &row);
    Q_INVOKABLE void clearFinished();
    // Stops a novel's bulk translation.
    Q_INVOKABLE void stopTranslation(const QString &novelKey);
    // The short remaining time of a running job in the interface language: whole hours from an hour on, else
    // whole minutes (at least one).
    Q_INVOKABLE static QString remainingText(int seconds);
    // A running job's status word and its remaining time (the rate once it is known), as its row shows them.
    Q_INVOKABLE static QString statusText(const QVariantMap &row);
    Q_INVOKABLE static QString etaText(const QVariantMap &row);
    // A row's chapter range (naming how many separate ranges it has when more than one), the line under its
    // title, the count of its requests for a finished or failed novel of several, the slices of a running
    // request split into several jobs; empty where the row shows none.
    Q_INVOKABLE static QString rangeText(const QVariantMap &row);
    Q_INVOKABLE static QString progressText(const QVariantMap &row);
    Q_INVOKABLE static QString badgeText(const QVariantMap &row);
    Q_INVOKABLE static QString slicesText(const QVariantMap &row);
    // Cancels every job of a section's rows.
    Q_INVOKABLE void cancelAll(const QVariantList &rows);
    // Jobs as given (previews and tests): each map with jobId, novelKey, title, chStart, chEnd, progress,
    // total, status, batchId, etaSeconds, rate, inLibrary. A running request's slices (the jobs of one batch)
    // make one row; a novel's finished jobs make one row, as do its failed and its cancelled ones.
    void setRows(const QVariantList &rows);
    // The novels whose downloads stop short of the end, as given (previews and tests).
    void setBehind(const QVariantList &behind)
    {
        m_behind = behind;
        emit changed();
    }
    QCoro::Task<> load();

signals:
    void changed();

private:
    ClientBatchOrchestrator &engine();
    AppDatabase &db();
    // Runs `action` on each job in turn, then reads the rows again.
    void onJobs(QStringList jobIds, std::function<QCoro::Task<>(ClientBatchOrchestrator &, QString)> action);

    QPointer<ClientBatchOrchestrator> m_engine;
    AppDatabase *m_db = nullptr;
    QVariantList m_downloading;
    QVariantList m_completed;
    QVariantList m_failed;
    QVariantList m_behind;
    int m_savedChapters = 0;
    int m_savedNovels = 0;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_again = false;
};

// The rules of the download sheet: range checks, quick picks and the count to fetch.
class DownloadSheetRules : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The catalogue key of what is wrong with the one-based range, or empty.
    Q_INVOKABLE static QString rangeError(int from, int to, int max);
    // Quick picks as {label key, count or chapter, from, to}: first 10/50/100, next 10/50 from the reading
    // position when given, last 10, all.
    Q_INVOKABLE static QVariantList quickPicks(int chapterCount, int fromChapter);
    // Starts a download of one-based chapters from..to.
    Q_INVOKABLE static void start(const QString &novelKey, int from, int to, bool replaceDownloaded);
    // Whether the mobile-data question is to be asked now (only Wi-Fi allowed and not on Wi-Fi or wired).
    Q_INVOKABLE static bool needsMobileDataQuestion(bool wifiOnly);
    // The "Wi-Fi only downloads" setting in force.
    Q_INVOKABLE static bool wifiOnly();
    // Coins, while downloads cost them: { costs, cost (per chapter), balance, cap }; costs false otherwise.
    Q_INVOKABLE static QVariantMap coins();
    // The catalogue key of what stops `count` chapters while downloads cost coins ("" when nothing does):
    // more than the batch cap, or more coins than there are.
    Q_INVOKABLE static QString coinLimit(int count);
    // Of the one-based chapters from..to: how many are downloaded ("saved") and how many are not ("missing");
    // `downloaded` holds the downloaded chapters' one-based numbers in ascending order.
    Q_INVOKABLE static QVariantMap rangeCounts(const QVariantList &downloaded, int from, int to);
    // Reads a novel's downloaded chapters; `downloadedRead` follows with their one-based numbers (none follows
    // when they cannot be read: the failure is logged).
    Q_INVOKABLE void readDownloaded(const QString &novelKey);
    // The arguments of the sheet about to be made; the sheet's content takes them once.
    Q_INVOKABLE void setPendingArgs(const QVariantMap &args) { m_pending = args; }
    Q_INVOKABLE QVariantMap takePendingArgs()
    {
        QVariantMap args;
        args.swap(m_pending);
        return args;
    }

signals:
    void downloadedRead(const QString &novelKey, const QVariantList &chapters);

private:
    QVariantMap m_pending;
};

// The automatic download sheet of one novel: the stored overrides and the app-wide values.
class AutoDownloadSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(QVariant ahead READ ahead NOTIFY changed)
    Q_PROPERTY(QVariant keepBehind READ keepBehind NOTIFY changed)
    Q_PROPERTY(QVariant autoNew READ autoNew NOTIFY changed)
    Q_PROPERTY(int appAhead READ appAhead NOTIFY changed)
    Q_PROPERTY(int appKeepBehind READ appKeepBehind NOTIFY changed)
    Q_PROPERTY(bool appAutoNew READ appAutoNew NOTIFY changed)
    Q_PROPERTY(QVariantList aheadChoices READ aheadChoices CONSTANT)
    Q_PROPERTY(QVariantList keepChoices READ keepChoices CONSTANT)
public:
    explicit AutoDownloadSheetModel(AppDatabase *db = nullptr, QObject *parent = nullptr);
    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    // Null while the app-wide value applies.
    QVariant ahead() const { return m_ahead; }
    QVariant keepBehind() const { return m_keep; }
    QVariant autoNew() const { return m_autoNew; }
    int appAhead() const { return m_appAhead; }
    int appKeepBehind() const { return m_appKeep; }
    bool appAutoNew() const { return m_appAutoNew; }
    QVariantList aheadChoices() const { return {0, 5, 10, 20, 30}; }
    QVariantList keepChoices() const { return {0, 5, 10, 20}; }

    // A number, or null/undefined to follow the app setting again.
    Q_INVOKABLE void setAhead(const QVariant &value);
    Q_INVOKABLE void setKeepBehind(const QVariant &value);
    Q_INVOKABLE void setAutoNew(const QVariant &value);
    QCoro::Task<> load();
    // Values as given (previews).
    void setValues(QVariant ahead, QVariant keep, QVariant autoNew, int appAhead, int appKeep, bool appAutoNew);

signals:
    void changed();

private:
    AppDatabase &db();
    void write(int field, const QVariant &value);

    AppDatabase *m_db = nullptr;
    QString m_key;
    QVariant m_ahead;
    QVariant m_keep;
    QVariant m_autoNew;
    int m_appAhead = 0;
    int m_appKeep = 0;
    bool m_appAutoNew = false;
};

// What a chapter's download button does: download one chapter, delete its stored copy, and whether an action
// on it runs.
class ChapterDownloads : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY busyChanged)
public:
    explicit ChapterDownloads(QObject *parent = nullptr);
    int revision() const { return m_revision; }
    Q_INVOKABLE bool isBusy(const QString &novelKey, int idx) const;
    // Ends with finished(key, idx, ok).
    Q_INVOKABLE void download(const QString &novelKey, int idx);
    // A press on the download icon: checks the network, the coins and the Wi-Fi rule and answers with
    // step(key, idx, id, cost, balance): "offline", "coinNotice", "mobileData" or "coinsShort" for the view to
    // show, or "start" once the download has begun. The view asks again with the answers given so far.
    Q_INVOKABLE void request(const QString &novelKey, int idx, bool noticeAccepted = false, bool mobileAccepted = false);
    Q_INVOKABLE void acceptCostNotice();
    Q_INVOKABLE void earnCoins();
    // A download of `price` coins that `balance` does not cover: the wallet's short-of-coins sheet.
    Q_INVOKABLE void coinsShort(int balance, int price);
    Q_INVOKABLE void deleteDownload(const QString &novelKey, int idx);

signals:
    void busyChanged();
    void finished(const QString &novelKey, int idx, bool ok);
    void step(const QString &novelKey, int idx, const QString &id, int cost, int balance);

private:
    QSet<QString> m_busy;
    int m_revision = 0;
};

// The screens this area shows, by the names the route table gives them.
QList<QPair<QString, QUrl>> downloadsScreens();
void registerDownloadsQml();

#pragma once

#include "features/book_intake/data/import_jobs.h"
#include "features/book_intake/data/share_import_handler.h"
#include "shared/components/shelf_cards_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <memory>

class AppScope;

// The screens of this area by the names the route table gives them.
QList<QPair<QString, QUrl>> bookIntakeScreens();
class LocalBookImporter;
class LocalImportQueue;

struct ImportJobLocal;
template <class T> class QueryWatcher;

// The application's face of the import flows for the views: the "in progress" cards of the import queue,
// dropped and command-line files, handed-over files and shared content, the confirmation of downloads that
// came from outside, and the free-sources lists. Owns the application's importer and queue.
class BookIntakeHub : public QObject, private ShareImportEnvironment
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BookIntake)
    QML_SINGLETON
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // Unfinished server import jobs (from the local import_jobs table), each followed live.
    Q_PROPERTY(QVariantList jobCards READ jobCards NOTIFY cardsChanged)
    // The same cards as list models for the views: a change of one task changes its own card only, so a queue
    // of hundreds of files does not make every card again at each step (once a turn of the event loop).
    Q_PROPERTY(QObject *cardsModel READ cardsModel CONSTANT)
    Q_PROPERTY(QObject *jobCardsModel READ jobCardsModel CONSTANT)
    // Set by the root view while it can open screens and show messages.
    Q_PROPERTY(bool presenterReady READ presenterReady WRITE setPresenterReady NOTIFY presenterReadyChanged)
public:
    static BookIntakeHub &instance();
    static BookIntakeHub *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<BookIntakeHub> create(AppScope &scope);
    ~BookIntakeHub() override;
    // Stops following every server import job (at the end of the run: the jobs' rows stay for the next start).
    void stopFollowingJobs();
    bool followsJob(const QString &jobId) const;

    // Made on first use, once the database is open. Throws while it is not.
    LocalImportQueue &queue();
    ShareImportHandler &shares();

    QVariantList cards() const;
    QVariantList jobCards() const;
    ShelfCardsModel *cardsModel();
    ShelfCardsModel *jobCardsModel();
    bool presenterReady() const { return m_presenterReady; }
    void setPresenterReady(bool ready);

    Q_INVOKABLE void cancel(const QString &taskId);
    Q_INVOKABLE void retry(const QString &taskId);
    Q_INVOKABLE void dismiss(const QString &taskId);
    // Takes away the card of a server job that has ended (it stays until then, so its outcome can be read).
    Q_INVOKABLE void dismissJob(const QString &jobId);
    // A card's OK opens its book: the one imported, or the one already in the library.
    Q_INVOKABLE void confirm(const QString &cardId);
    // Tries the password on a task that failed on a password-protected comic; the new task's id ("" for none).
    Q_INVOKABLE QString unlock(const QString &taskId, const QString &password);
    Q_INVOKABLE void openBook(const QString &bookKey);
    // Dropped items, in the order the drop gives them.
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);
    // The launch arguments' book files, once per run: called at the window's first frame, before the root view is
    // made, so their notice and the reader they open wait for the navigator.
    void importLaunchFiles();
    // At the exit: when the run ends before its first frame took the launch arguments in, their book files are
    // kept for the next start instead of being forgotten.
    void keepUnusedLaunchFiles();
    Q_INVOKABLE void answerDownload(bool accepted);
    // 0 ebooks, 1 audiobooks, 2 comics: name, subtitle, badge and location of each source.
    Q_INVOKABLE QVariantList sources(int variant) const;
    Q_INVOKABLE void openLocation(const QString &location);
    // A message in the root's message bar; with an action label, its action opens `location`.
    Q_INVOKABLE void postMessage(const QString &message) { emit messageRequested(message); }
    Q_INVOKABLE void postMessageWithAction(const QString &message, const QString &actionLabel, const QString &location)
    {
        emit actionMessageRequested(message, actionLabel, location);
    }
    // The import sheet and the free-sources sheets (0 ebooks, 1 audiobooks, 2 comics), shown by the root view.
    Q_INVOKABLE void showImportSheet() { emit importSheetRequested(); }
    // The add-novel sheet with an address filled in (a pasted link); a shared address opens it the same way.
    // The paste-link shortcut: the sheet for that address alone, without the other ways to find a novel; the
    // first-novel quest banner: the empty sheet with them.
    void showAddNovelSheet(const QString &url, bool showBrowseOption = false)
    {
        emit addNovelRequested(url, showBrowseOption);
    }
    Q_INVOKABLE void showFreeSources(int variant) { emit freeSourcesSheetRequested(variant); }

signals:
    void cardsChanged();
    void presenterReadyChanged();
    void messageRequested(const QString &message);
    void actionMessageRequested(const QString &message, const QString &actionLabel, const QString &location);
    void importSheetRequested();
    void freeSourcesSheetRequested(int variant);
    void downloadConfirmationRequested(const QString &name, const QString &host);
    void closePopupsRequested();
    void addNovelRequested(const QString &url, bool showBrowseOption);
    void catalogBookRequested(int ebookId, const QString &title, const QString &author);
    void downloadAnswered(bool accepted);

private:
    BookIntakeHub();

    // ShareImportEnvironment
    bool onboardingCompleted() const override;
    bool navigatorReady() const override { return m_presenterReady; }
    void closePopups() override { emit closePopupsRequested(); }
    void showMessage(const QString &message) override { emit messageRequested(message); }
    void push(const QString &location) override;
    void go(const QString &location) override;
    void openBooksShelf() override;
    void openAddNovel(const QString &url) override;
    void openGutenbergBook(int ebookId, const QString &title, const std::optional<QString> &author) override;
    QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> gutenbergDetails(int ebookId) override;
    void followOwnLink(const QUrl &uri) override;
    QCoro::Task<bool> confirmDownload(const QString &name, const QString &host) override;
    QString nothingToImportText() const override;
    QString queuedText(const QString &name) const override;
    QString dropNotice(const DroppedPaths &split) const override;

    void ensureJobs() const;
    void followCards();
    void refreshCardModels();

    mutable std::unique_ptr<ActiveImportJobs> m_jobRows;
    mutable std::unique_ptr<BookImportService> m_jobService;
    mutable std::unique_ptr<ImportJobRealtime> m_jobRealtime;
    mutable std::unique_ptr<ImportJobTracker> m_tracker;
    // Server jobs the tracker let go at done or failed in this run, in the order they ended. A failure, or a
    // finished book, keeps its card (its row leaves the unfinished jobs at once) until dismissed; any other end
    // shows on its row's card while the row still reads unfinished, and is not followed (so not polled) again.
    struct EndedJob {
        QString jobId;
        QString title;
        ImportJob job;
        bool keepsCard = false;
    };
    mutable QList<EndedJob> m_endedJobs;
    QPointer<LocalImportQueue> m_queue;
    PendingShareStore m_pending;
    std::unique_ptr<ShareImportHandler> m_shares;
    bool m_presenterReady = false;
    bool m_launchFilesUsed = false;
    ShelfCardsModel *m_cardsModel;
    ShelfCardsModel *m_jobCardsModel;
    bool m_cardsFollowed = false;
    bool m_cardsRefreshQueued = false;
};

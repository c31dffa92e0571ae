#pragma once

#include "features/book_intake/domain/dropped_files.h"
#include "features/book_intake/domain/shared_content.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class LocalImportQueue;
enum class ImportKeep;

// What the share and drop flows need of the application around them. The application's implementation
// talks to the router, the onboarding state and the root's message bar; tests give a fake.
class ShareImportEnvironment
{
public:
    virtual ~ShareImportEnvironment() = default;
    virtual bool onboardingCompleted() const = 0;
    // Whether the root navigator exists (screens can be opened and messages shown).
    virtual bool navigatorReady() const = 0;
    virtual void closePopups() = 0;
    virtual void showMessage(const QString &message) = 0;
    virtual void push(const QString &location) = 0;
    virtual void go(const QString &location) = 0;
    virtual void openBooksShelf() = 0;
    // The add-novel sheet for a link (with the browse option), after novels were made visible on the shelf.
    virtual void openAddNovel(const QString &url) = 0;
    // The free-catalogue book sheet of a Project Gutenberg book.
    virtual void openGutenbergBook(int ebookId, const QString &title, const std::optional<QString> &author) = 0;
    // Title and author of a Project Gutenberg book, when the catalogue knows it.
    virtual QCoro::Task<std::optional<std::pair<QString, std::optional<QString>>>> gutenbergDetails(int ebookId) = 0;
    // The application's own link handling (quillnest: links other than share links).
    virtual void followOwnLink(const QUrl &uri) = 0;
    // Asks the user before a download that reached the application from outside; true to go on.
    virtual QCoro::Task<bool> confirmDownload(const QString &name, const QString &host) = 0;
    // The texts of the flows, in the language in force.
    virtual QString nothingToImportText() const = 0;
    virtual QString queuedText(const QString &name) const = 0;
    virtual QString dropNotice(const DroppedPaths &split) const = 0;
};

// Content parked while onboarding is not complete: only the latest survives.
class PendingShareStore
{
public:
    virtual ~PendingShareStore() = default;
    virtual void park(const SharedContent &content) { m_parked = content; }
    virtual std::optional<SharedContent> take() { return std::exchange(m_parked, std::nullopt); }

private:
    std::optional<SharedContent> m_parked;
};

// A platform inbox of shares collected before start; this desktop has none.
struct PendingShareInbox {
    static QCoro::Task<std::optional<SharedContent>> take();
};

// Turns shared content, handed-over files and dropped files into imports and navigation.
class ShareImportHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDuplicateWindowMs = 10000;
    static constexpr int kNavigatorTries = 50;
    static constexpr int kNavigatorRetryMs = 100;
    // How long a shared catalogue link waits for the book's details before its sheet opens without them.
    static constexpr int kGutenbergDetailsMs = 8000;
    static constexpr int kGutenbergTimeoutMs = 8000;

    ShareImportHandler(LocalImportQueue &queue, Clock &clock, ShareImportEnvironment &environment,
                       PendingShareStore &pending, QObject *parent = nullptr);

    void handle(const SharedContent &content);
    void releasePending();
    // A file the system handed over (opened with the application).
    void importSharedBookFile(const QString &path);
    // Files dropped on the window or named on the command line: the book files are queued, the Books tab opens
    // and one notice says what was queued and what was skipped (the queued task ids). None of them opens by
    // itself: the shelf's import cards follow them.
    QStringList importDesktopBookFiles(const QStringList &paths);
    // Files a later start hands over as file links: each regular file it can read is taken as a file the system
    // handed over (the queued task ids), and kept until imported so that a quit before its turn loses none.
    // Anything else is refused before it is queued: one notice names each with what it is (a folder, a pipe, a
    // device, not found) and each file that is no book, and `refused` gets "name (kind)" for the sender.
    // `repeated` counts the files dropped because the same file was handed over less than ten seconds before: the
    // earlier hand-over already queued them.
    QStringList importHandedOverFiles(const QStringList &paths, QStringList *refused = nullptr, int *repeated = nullptr);
    // The launch arguments, once: the book files among them are imported, then the list is emptied.
    void importLaunchArguments(QStringList &arguments);

private:
    std::optional<QString> takeSharedFile(const QString &path, ImportKeep keep);
    void run(const SharedContent &content);
    void whenNavigatorReady(std::function<void()> action);
    QCoro::Task<> waitForNavigator(std::function<void()> action);
    QCoro::Task<> gutenberg(int ebookId);
    // Gives up on the details once their time is out; `settled` tells which of the two came first.
    QCoro::Task<> gutenbergDeadline(int ebookId, std::shared_ptr<bool> settled);
    void openGutenberg(int ebookId, const std::optional<std::pair<QString, std::optional<QString>>> &details);
    QCoro::Task<> download(QString url, bool confirm);
    QCoro::Task<> disposeAfter(QString taskId, QString path);
    static void prune(QHash<QString, qint64> &recent, qint64 now);

    LocalImportQueue &m_queue;
    Clock &m_clock;
    ShareImportEnvironment &m_env;
    PendingShareStore &m_pending;
    QHash<QString, qint64> m_recent;
    QHash<QString, qint64> m_recentFiles;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~ShareImportHandler() override { *m_alive = false; }
};

#pragma once

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

// A sign-in link the hosted back end refused; `code` is the auth service's error code when it gave one.
class AuthLinkError : public std::runtime_error
{
public:
    AuthLinkError(const QString &message, std::optional<QString> code = std::nullopt)
        : std::runtime_error(message.toStdString()), m_code(std::move(code))
    {
    }
    std::optional<QString> code() const { return m_code; }

private:
    std::optional<QString> m_code;
};

// The application's links ("quillnest:" and "file:"): the link the program was started with and every link
// a later start hands over, plus links other parts pass on (the router's foreign locations, the readers'
// link taps). Each becomes an action through the four callbacks the app root wires; a link whose callback
// is missing is dropped. Keys and codes taken from a link are escaped into the locations they open, and
// sign-in links are never logged whole.
class DeepLinkService : public QObject
{
    Q_OBJECT
public:
    static DeepLinkService &instance();
    DeepLinkService();
    ~DeepLinkService() override;

    std::function<void(const QString &location)> onNavigate;
    std::function<void(const QString &message)> onAuthError;
    // What became of files opened with the program: books queued (and kept for a later start until imported),
    // paths that are no book file, and the paths of book files queued but not kept (the database refused their
    // row as the run ends): a later start that handed them over gives them to the next copy.
    struct OpenedFiles
    {
        int queued = 0;
        int skipped = 0;
        QStringList unkept;
        // Paths refused before they were queued, each as "name (kind)".
        QStringList refused;
    };
    // Files opened with the program, the ones a start hands over together in one call; completes once they are
    // queued and kept.
    std::function<QCoro::Task<OpenedFiles>(QStringList paths)> onOpenFiles;
    std::function<void(const QString &link)> onShareLink;

    // Existence checks of the library (defaults: the open database; a failing check counts as found).
    using ExistsCheck = std::function<QCoro::Task<bool>(QString key)>;
    void setNovelExists(ExistsCheck check) { m_novelExists = std::move(check); }
    void setBookExists(ExistsCheck check) { m_bookExists = std::move(check); }
    // Turns a sign-in link into a session and answers the signed-in user's id; throws AuthLinkError for a
    // refused link. Filled by the accounts layer; without it sign-in links are refused.
    using SessionFromLink = std::function<QCoro::Task<QString>(QString link)>;
    void setSessionFromLink(SessionFromLink exchange) { m_sessionFromLink = std::move(exchange); }
    // Whether the hosted back end is available (default: its client was initialised).
    void setBackendAvailable(std::function<bool()> available) { m_backendAvailable = std::move(available); }
    // Runs an action after the next frame (default: on a later turn of the event loop).
    void setAfterFrame(std::function<void(std::function<void()>)> schedule) { m_afterFrame = std::move(schedule); }

    // Starts link handling once: the start link, then every handed-over link.
    QCoro::Task<> start();
    bool started() const { return m_started; }
    QCoro::Task<> handleUri(QString link);
    // Links handed over together: their files go to `onOpenFiles` in one call, the other links one by one.
    // `done` (optional) answers the later start that handed them over: once the files are queued and kept, with
    // their counts ({"queued", "skipped"}) and the links of the book files that could not be kept ("unkept",
    // when there are any), or at once with null when there are none.
    QCoro::Task<> handleUris(QStringList links, std::function<void(const QCborValue &)> done = {});

    // The location with the link's "hl" and "listen" query parameters set on top of its own.
    static QString withReaderQuery(const QString &location, const QUrl &link);
    static QString authErrorMessage(const std::optional<QString> &code);
    static std::optional<QString> authErrorCode(const QUrl &link);
    // A link as it may be logged: scheme, host and path, without query or fragment.
    static QString redacted(const QUrl &link);

private:
    QCoro::Task<> handleNovel(QUrl link);
    QCoro::Task<> handleBook(QUrl link);
    QCoro::Task<> handleRulePack(QUrl link);
    QCoro::Task<> handleAuth(QUrl link);
    void handleStats();
    struct Recent {
        QString link;
        std::optional<qint64> atMs;
    };
    bool isDuplicate(Recent &recent, const QString &link);
    void navigateAfterFrame(const QString &location, bool log);
    QCoro::Task<bool> exists(const ExistsCheck &check, const QString &key, const char *what);
    // The local path of a file link; none (logged) for a file link that names no local file.
    static std::optional<QString> localFileOf(const QUrl &link, const QString &text);

    bool m_started = false;
    QSet<QString> m_handledAuth;
    Recent m_novel, m_book, m_rules;
    ExistsCheck m_novelExists;
    ExistsCheck m_bookExists;
    SessionFromLink m_sessionFromLink;
    std::function<bool()> m_backendAvailable;
    std::function<void(std::function<void()>)> m_afterFrame;
};

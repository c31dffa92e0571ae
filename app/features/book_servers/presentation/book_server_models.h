#pragma once

#include "features/book_servers/data/opds_client.h"
#include "features/book_servers/domain/opds_feed.h"

#include <QAbstractListModel>
#include <QSet>
#include <QPair>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <memory>

class LibraryServers;
class QNetworkAccessManager;
class ServerDownloads;
class ServerLibrary;

// The screens of the linked book servers, by the names the route table gives them.
QList<QPair<QString, QUrl>> bookServerScreens();

// The servers list: the saved servers in stored order, rename and removal. Holds no state of its own.
class LibraryServersModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
public:
    explicit LibraryServersModel(QObject *parent = nullptr);
    // Each: id, name, kind (upper case), label (the host, with the port when it is not the default).
    QVariantList servers() const;
    // A blank name changes nothing; the stored password stays.
    Q_INVOKABLE void rename(const QString &id, const QString &name);
    Q_INVOKABLE void remove(const QString &id);

signals:
    void changed();

private:
    LibraryServers &m_servers;
};

// Linking a server, or signing in to a linked one again: the typed address is probed on a client made for it,
// a login is asked only when the server demands one, and what answered is saved under a name.
class AddServerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString editId READ editId WRITE setEditId NOTIFY changed)
    Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
    Q_PROPERTY(QString address MEMBER m_address NOTIFY changed)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY changed)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY changed)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool loginShown READ loginShown NOTIFY changed)
    // No keyring answers: the password is kept only until the program quits.
    Q_PROPERTY(bool secretsKeptUntilQuit READ secretsKeptUntilQuit NOTIFY changed)
    // The catalogue key of the message under the fields; empty for none.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    // The server an error names (for the keys that take one), or empty.
    Q_PROPERTY(QString errorServer READ errorServer NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString foundLabel READ foundLabel NOTIFY changed)
    Q_PROPERTY(QString foundTitle READ foundTitle NOTIFY changed)
    Q_PROPERTY(QString foundKind READ foundKind NOTIFY changed)
    Q_PROPERTY(QString foundPath READ foundPath NOTIFY changed)
    Q_PROPERTY(bool foundOverHttp READ foundOverHttp NOTIFY changed)
public:
    explicit AddServerModel(QObject *parent = nullptr);
    ~AddServerModel() override;

    QString editId() const { return m_editId; }
    void setEditId(const QString &id);
    bool editMode() const { return !m_editId.isEmpty(); }
    bool busy() const { return m_busy; }
    bool loginShown() const { return m_loginShown; }
    static bool secretsKeptUntilQuit();
    QString errorKey() const { return m_errorKey; }
    QString errorServer() const { return m_errorServer; }
    bool found() const { return m_found.has_value(); }
    QString foundLabel() const;
    QString foundTitle() const;
    QString foundKind() const;
    QString foundPath() const;
    bool foundOverHttp() const;

    Q_INVOKABLE void connectServer();
    Q_INVOKABLE void save();
    // The limits of the probe's requests in place of the client's own (a feed's minute).
    void setProbeLimits(const TransferLimits &limits) { m_probeLimits = limits; }
    void setProbeReceiveTimeout(std::chrono::milliseconds timeout) { m_probeReceiveTimeout = timeout; }

    // The name proposed for what answered: its title when 1 to 40 characters, else the kind's own name, else
    // the typed address's short label.
    static QString defaultName(const ProbeResult &found, const QUrl &typed);

signals:
    void changed();
    // A new server was saved: its catalogue replaces this screen.
    void openServer(const QString &id);
    // A linked server was saved again: the screen closes.
    void closeRequested();

private:
    QString m_editId;
    QString m_address, m_username, m_password, m_name;
    bool m_busy = false;
    bool m_loginShown = false;
    QString m_errorKey;
    QString m_errorServer;
    std::optional<ProbeResult> m_found;
    std::optional<QUrl> m_typed;
    std::shared_ptr<OpdsClient> m_probeClient;
    std::optional<TransferLimits> m_probeLimits;
    std::optional<std::chrono::milliseconds> m_probeReceiveTimeout;
};

// The entries of the pages loaded so far, in feed order.
class ServerEntryList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        AuthorRole,
        SummaryRole,
        FormatRole,
        NavigationRole,
        DownloadableRole,
        ThumbnailRole,
        BookKeyRole,
        FractionRole,
        CoverRole,
    };
    ServerEntryList(ServerLibrary &library, ServerDownloads &downloads, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QList<OpdsEntry> &entries);
    const QList<OpdsEntry> &entries() const { return m_entries; }
    // The book key or download share changed somewhere: every row reads its own again.
    void refreshStates();
    // A fetched cover as an image address the views load directly.
    void setCover(int row, const QString &source);
    bool coverAsked(int row) const { return m_coverAsked.contains(row); }
    void markCoverAsked(int row) { m_coverAsked.insert(row); }

private:
    QHash<int, QString> m_covers;
    QSet<int> m_coverAsked;
    ServerLibrary &m_library;
    ServerDownloads &m_downloads;
    QList<OpdsEntry> m_entries;
};

// One feed of a linked server (its root, a folder or a search's results): the first page, the follow-on pages
// while the user scrolls, search, and the entry sheet's download, cancel and open.
class ServerBrowseModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY changed)
    Q_PROPERTY(QVariant feed READ feed WRITE setFeed NOTIFY changed)
    Q_PROPERTY(QVariant titleParam READ titleParam WRITE setTitleParam NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(bool feedLoaded READ feedLoaded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "" without an error, "auth" for a refused login, "other" for every other failure of the first page.
    // "", "auth", "slow" (the server answered too slowly; `serverName` names it) or "other".
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(bool moreFailed READ moreFailed NOTIFY changed)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY changed)
    Q_PROPERTY(bool searchable READ searchable NOTIFY changed)
    Q_PROPERTY(bool navigation READ navigation NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *entries READ entries CONSTANT)
public:
    explicit ServerBrowseModel(QObject *parent = nullptr);
    ~ServerBrowseModel() override;

    QString serverId() const { return m_serverId; }
    void setServerId(const QString &id);
    QVariant feed() const { return m_feed ? QVariant(*m_feed) : QVariant(); }
    void setFeed(const QVariant &feed);
    QVariant titleParam() const { return m_title ? QVariant(*m_title) : QVariant(); }
    void setTitleParam(const QVariant &title);
    QString barTitle() const;
    bool showsStatus() const;
    bool feedLoaded() const { return m_first.has_value(); }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString serverName() const;
    bool moreFailed() const { return m_moreFailed; }
    bool canLoadMore() const { return m_next.has_value() && !m_loading && !m_moreFailed; }
    bool searchable() const;
    bool navigation() const { return m_first && m_first->isNavigation(); }
    int count() const { return m_list->rowCount(); }
    QAbstractListModel *entries() const { return m_list; }

    Q_INVOKABLE void load(bool more = false);
    Q_INVOKABLE void runSearch(const QString &text);
    // A folder opens as a new browse screen; a book entry asks for its sheet.
    Q_INVOKABLE void activate(int index);
    // The sheet's view of one entry, kept current through `entryChanged`: title, author, summary, format,
    // thumbnail, downloadable, bookKey ("" when not in the library), fraction (-1 when no download runs),
    // entryKey.
    Q_INVOKABLE QVariantMap entry(int index) const;
    Q_INVOKABLE void download(int index);
    Q_INVOKABLE void cancelDownload(int index);
    // Fetches an entry's thumbnail once, with the server's headers; the entry's `cover` role then shows it.
    Q_INVOKABLE void requestCover(int index);
    // The location of the browse screen of a feed of this server.
    static QString location(const QString &serverId, const QUrl &feed, const QString &title);
    // Headers for a cover image of this server (the login goes only where the client sends it).
    HttpHeaders coverHeaders(const QUrl &address);

signals:
    void changed();
    void entryChanged();
    void pushRequested(const QString &location);
    void sheetRequested(int index);
    // A short message for the snack bar.
    void notice(const QString &message);

private:
    QString m_serverId;
    std::optional<QUrl> m_feed;
    std::optional<QString> m_title;
    std::optional<OpdsFeed> m_first;
    std::optional<QUrl> m_next;
    bool m_loading = false;
    QString m_error;
    bool m_moreFailed = false;
    LibraryServers &m_servers;
    ServerLibrary &m_library;
    ServerDownloads &m_downloads;
    ServerEntryList *m_list;
    std::shared_ptr<OpdsClient> m_client;
    QNetworkAccessManager *m_network = nullptr;
};

/*
 * Puts the linked book servers, the probing of a new one and the browsing of its catalogue behind
 * models for the QML screens. The models hold screen state, while the shared services from
 * AppScope hold the servers, the library and the downloads; their change signals are passed on so
 * that the screens read again. Slow work runs in coroutines started from a lambda: state is set
 * before the start, a QPointer is checked after the wait, and the result is written back with one
 * signal. In browsing, load() comes first, because search, paging and covers depend on what it
 * stores.
 */
#include "features/book_servers/presentation/book_server_models.h"

#include "core/logging/log.h"
#include "core/config/secure_store.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/server_downloads.h"
#include "features/book_servers/data/server_library.h"
#include "features/book_servers/domain/server_address.h"
#include "features/books/data/local_book_importer.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/library.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>
#include <QUuid>
#include <cmath>

namespace {

// qmlUrl("AddServerScreen") gives qrc:/qt/qml/Velmora/BookServers/AddServerScreen.qml, so the
// names listed below must equal the QML file names.
QString qmlUrl(const char *name)
{
    return QStringLiteral("qrc:/qt/qml/Velmora/BookServers/%1.qml").arg(QLatin1String(name));
}

}  // namespace

QList<QPair<QString, QUrl>> bookServerScreens()
{
    QList<QPair<QString, QUrl>> out;
    for (const char *name :
         {"LibraryServersScreen", "AddServerScreen", "CalibreGuideScreen", "ServerBrowseScreen", "WifiTransferScreen"})
        out.append({QString::fromLatin1(name), QUrl(qmlUrl(name))});
    return out;
}

// ---- The servers list ----

LibraryServersModel::LibraryServersModel(QObject *parent)
    : QObject(parent), m_servers(AppScope::instance().get<LibraryServers>())
{
    connect(&m_servers, &LibraryServers::changed, this, &LibraryServersModel::changed);
}

// Built anew from the store on each call, so the result is a snapshot; changed tells when to read
// it again.
QVariantList LibraryServersModel::servers() const
{
    QVariantList out;
    for (const LibraryServer &s : m_servers.servers())
        out.append(QVariantMap{{QStringLiteral("id"), s.id},
                               {QStringLiteral("name"), s.name},
                               {QStringLiteral("kind"), s.kind.toUpper()},
                               {QStringLiteral("label"), ServerAddress::shortLabel(s.feedUrl)}});
    return out;
}

// A blank name or an unknown id leaves everything as it is. The full record is copied and only its
// name replaced, so id, address, kind and user name go back unaltered.
void LibraryServersModel::rename(const QString &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    const std::optional<LibraryServer> server = m_servers.server(id);
    if (trimmed.isEmpty() || !server)
        return;
    LibraryServer renamed = *server;
    renamed.name = trimmed;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine frame and live until it ends, whereas captures would live in the
    // temporary lambda object, which is gone after this statement while the save may still be
    // waiting. The other coroutines here follow the same rule.
    [](LibraryServers *servers, LibraryServer renamed) -> QCoro::Task<> {
        try {
            auto task = servers->save(std::move(renamed));
            co_await std::move(task);
        } catch (...) {
            // The list keeps its last value.
        }
    }(&m_servers, std::move(renamed));
}

void LibraryServersModel::remove(const QString &id)
{
    // The id is taken by value because the caller's reference may no longer be valid once the
    // coroutine has been suspended.
    [](LibraryServers *servers, QString id) -> QCoro::Task<> {
        try {
            auto task = servers->remove(std::move(id));
            co_await std::move(task);
        } catch (...) {
        }
    }(&m_servers, id);
}

// ---- Adding or signing in again ----

AddServerModel::AddServerModel(QObject *parent) : QObject(parent) {}

bool AddServerModel::secretsKeptUntilQuit()
{
    return AppScope::instance().secureStore().keepsOnlyUntilQuit();
}

AddServerModel::~AddServerModel() = default;

// Switches the form to signing in again to a linked server: the login fields are opened and
// address, user name and name filled from its record. The password is not filled in. An id with no
// record still opens the login but leaves the fields alone, and an empty id only ends the editing
// state.
void AddServerModel::setEditId(const QString &id)
{
    if (id == m_editId)
        return;
    m_editId = id;
    if (!id.isEmpty()) {
        m_loginShown = true;
        if (const auto server = AppScope::instance().get<LibraryServers>().server(id)) {
            m_address = server->feedUrl.toString();
            m_username = server->username.value_or(QString());
            m_name = server->name;
        }
    }
    emit changed();
}

// Once a connection has been tried, the address as typed takes precedence over the address of the
// feed, which may lie elsewhere.
QString AddServerModel::foundLabel() const
{
    if (m_typed)
        return ServerAddress::shortLabel(*m_typed);
    return m_found ? ServerAddress::shortLabel(m_found->feed.url) : QString();
}

QString AddServerModel::foundTitle() const
{
    if (!m_found)
        return {};
    return m_found->feed.title.isEmpty() ? m_found->kind : m_found->feed.title;
}

QString AddServerModel::foundKind() const { return m_found ? m_found->kind.toUpper() : QString(); }

QString AddServerModel::foundPath() const { return m_found ? m_found->feed.url.path() : QString(); }

bool AddServerModel::foundOverHttp() const
{
    return m_found && m_found->feed.url.scheme() == QLatin1String("http");
}

QString AddServerModel::defaultName(const ProbeResult &found, const QUrl &typed)
{
    const QString title = found.feed.title.trimmed();
    if (!title.isEmpty() && title.size() <= 40)
        return title;
    static const QHash<QString, QString> kinds{{QStringLiteral("calibre"), QStringLiteral("Calibre")},
                                               {QStringLiteral("calibre-web"), QStringLiteral("Calibre-Web")},
                                               {QStringLiteral("komga"), QStringLiteral("Komga")},
                                               {QStringLiteral("kavita"), QStringLiteral("Kavita")}};
    if (kinds.contains(found.kind))
        return kinds.value(found.kind);
    return ServerAddress::shortLabel(typed);
}

// Checks the typed address, prepares a client and probes with it in the background. The outcome
// lands in m_found or in m_errorKey, and save() works from m_found.
void AddServerModel::connectServer()
{
    if (m_busy)
        return;
    const std::optional<QUrl> address = ServerAddress::parse(m_address);
    if (!address) {
        m_errorKey = QStringLiteral("libraryServerErrorInvalid");
        emit changed();
        return;
    }
    // Blocks a second probe until the coroutine clears it. The client must be fully set up before
    // the coroutine starts, because a QCoro task begins running at once.
    m_busy = true;
    m_errorKey.clear();
    m_errorServer.clear();
    m_typed = address;
    // A new client for each attempt, so a login set for an earlier attempt does not carry over to
    // a different address.
    m_probeClient = std::make_shared<OpdsClient>();
    if (m_probeLimits)
        m_probeClient->setLimits(*m_probeLimits, TransferLimits::download());
    if (m_probeReceiveTimeout)
        m_probeClient->setReceiveTimeout(*m_probeReceiveTimeout);
    const QString user = m_username.trimmed();
    // A user name left in hidden fields is not sent. Only the name is trimmed; spaces in a
    // password can be part of it.
    if (m_loginShown && !user.isEmpty())
        m_probeClient->setCredentials(ServerCredentials{user, m_password}, *address);
    emit changed();
    // The coroutine shares ownership of the client, so the probe can finish even if the model is
    // destroyed meanwhile; the QPointer then reads null and the result is dropped.
    [](QPointer<AddServerModel> self, std::shared_ptr<OpdsClient> client, QUrl address) -> QCoro::Task<> {
        std::optional<ProbeResult> result;
        QString errorKey;
        QString errorServer;
        bool askLogin = false;
        try {
            auto probe = client->probe(address);
            result = co_await std::move(probe);
        } catch (const InsecureRemoteServer &) {
            errorKey = QStringLiteral("libraryServerErrorInsecure");
        } catch (const ServerAuthRequired &e) {
            askLogin = true;
            // The first refusal without a login just opens the login fields. An error is shown
            // only when a login had been sent and was turned down.
            if (e.hadCredentials)
                errorKey = QStringLiteral("libraryServerErrorAuth");
        } catch (const NoLibraryFound &e) {
            // The order of the tests matters when several flags are set: a server that both
            // answered and stalled is reported as stalled, and too slow outranks both.
            errorKey = e.tooSlow    ? QStringLiteral("libraryServerErrorTooSlow")
                       : e.stalled  ? QStringLiteral("libraryServerErrorStalled")
                       : e.answered ? QStringLiteral("libraryServerErrorNotLibrary")
                                    : QStringLiteral("libraryServerErrorUnreachable");
        } catch (const HttpRequestError &e) {
            errorKey = e.isTooSlow()     ? QStringLiteral("libraryServerErrorTooSlow")
                       : e.headArrived() ? QStringLiteral("libraryServerErrorStalled")
                                         : QStringLiteral("libraryServerErrorUnreachable");
        } catch (const std::exception &e) {
            logLine(QStringLiteral("BookServers"), QStringLiteral("probe failed unexpectedly: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logLine(QStringLiteral("BookServers"), QStringLiteral("probe failed unexpectedly"));
        }
        if (!self)
            co_return;
        self->m_busy = false;
        if (result) {
            self->m_found = result;
            // A name already entered, or loaded by setEditId, is kept; the suggestion fills only
            // an empty field.
            if (self->m_name.isEmpty())
                self->m_name = defaultName(*result, address);
        } else {
            self->m_errorKey = errorKey;
            // Just these two errors carry the name of the server; for the rest m_errorServer stays
            // empty, as cleared at the start.
            if (errorKey == QLatin1String("libraryServerErrorTooSlow") || errorKey == QLatin1String("libraryServerErrorStalled"))
                self->m_errorServer = ServerAddress::shortLabel(address);
            if (askLogin)
                self->m_loginShown = true;
        }
        emit self->changed();
    }(QPointer<AddServerModel>(this), m_probeClient, *address);
}

// Needs a successful probe and does nothing before one. When editing, the existing id is reused so
// that the record stays the same server; otherwise a new UUID is made. Address and kind come from
// the probe, not from the typed text.
void AddServerModel::save()
{
    if (!m_found)
        return;
    LibraryServer server;
    server.id = m_editId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : m_editId;
    const QString user = m_loginShown ? m_username.trimmed() : QString();
    if (!user.isEmpty())
        server.username = user;
    const QString name = m_name.trimmed();
    server.name = name.isEmpty() ? ServerAddress::shortLabel(m_found->feed.url) : name;
    server.feedUrl = m_found->feed.url;
    server.kind = m_found->kind;
    // An empty password with a user name is still passed as a value; no password at all is passed
    // only when there is no user name.
    const std::optional<QString> password = server.username ? std::optional<QString>(m_password) : std::nullopt;
    [](QPointer<AddServerModel> self, LibraryServer server, std::optional<QString> password, bool adding) -> QCoro::Task<> {
        try {
            // The record is passed without a move because its id is needed again for openServer
            // after the wait.
            auto task = AppScope::instance().get<LibraryServers>().save(server, password);
            co_await std::move(task);
        } catch (...) {
            co_return;  // the screen stays on what was found
        }
        if (!self)
            co_return;
        // Whether this was an addition is fixed when save() is called, so a later setEditId cannot
        // change which signal follows.
        if (adding)
            emit self->openServer(server.id);
        else
            emit self->closeRequested();
    }(QPointer<AddServerModel>(this), std::move(server), password, m_editId.isEmpty());
}

// ---- Browsing ----

ServerEntryList::ServerEntryList(ServerLibrary &library, ServerDownloads &downloads, QObject *parent)
    : QAbstractListModel(parent), m_library(library), m_downloads(downloads)
{
}

int ServerEntryList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

// Most roles read the entry itself. The book key and the fraction are looked up in the library and
// the downloads on each call, by the entry's key, so they are current without being stored here.
// An entry without a key gets an empty book key and a fraction of -1.
QVariant ServerEntryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const OpdsEntry &e = m_entries.at(index.row());
    const std::optional<QString> key = serverEntryKey(e);
    switch (role) {
    case TitleRole:
        return e.title;
    case AuthorRole:
        return e.author.value_or(QString());
    case SummaryRole:
        return e.summary.value_or(QString());
    case FormatRole:
        return e.formatLabel().value_or(QString());
    case NavigationRole:
        return e.isNavigation();
    case DownloadableRole:
        return e.isDownloadable();
    case ThumbnailRole:
        return e.thumbnail ? e.thumbnail->toString(QUrl::FullyEncoded) : QString();
    case BookKeyRole:
        return key ? m_library.bookKeyFor(*key) : QString();
    case CoverRole:
        return m_covers.value(index.row());
    case FractionRole: {
        const QHash<QString, double> progress = m_downloads.progress();
        // -1 stands for no transfer, which keeps it apart from 0, a transfer that has just begun.
        return key && progress.contains(*key) ? progress.value(*key) : -1.0;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerEntryList::roleNames() const
{
    return {{TitleRole, "title"},         {AuthorRole, "author"},       {SummaryRole, "summary"},
            {FormatRole, "formatLabel"},  {NavigationRole, "isFolder"}, {DownloadableRole, "downloadable"},
            {ThumbnailRole, "thumbnail"}, {BookKeyRole, "bookKey"},     {FractionRole, "fraction"},
            {CoverRole, "cover"}};
}

// Rows are added only at the end, so a row number goes on naming the same entry, and covers can be
// stored by row. With 20 rows and 5 new entries the announced range is 20 to 24; an empty page
// returns early because its range would end before it starts.
void ServerEntryList::append(const QList<OpdsEntry> &entries)
{
    if (entries.isEmpty())
        return;
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size() + entries.size() - 1));
    m_entries.append(entries);
    endInsertRows();
}

void ServerEntryList::setCover(int row, const QString &source)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_covers.insert(row, source);
    emit dataChanged(index(row), index(row), {CoverRole});
}

// Announces only the two roles that data() looks up outside the entry; titles, covers and the rest
// do not depend on library or downloads.
void ServerEntryList::refreshStates()
{
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), {BookKeyRole, FractionRole});
}

// The list is built from m_library and m_downloads. Members are initialised in the order of their
// declaration, so both must stay declared ahead of m_list.
ServerBrowseModel::ServerBrowseModel(QObject *parent)
    : QObject(parent),
      m_servers(AppScope::instance().get<LibraryServers>()),
      m_library(AppScope::instance().get<ServerLibrary>()),
      m_downloads(AppScope::instance().get<ServerDownloads>()),
      m_list(new ServerEntryList(m_library, m_downloads, this))
{
    connect(&m_servers, &LibraryServers::changed, this, [this] {
        // The client may belong to a record that has just been altered or removed. Until load()
        // obtains another, requestCover does nothing.
        m_client.reset();
        emit changed();
    });
    const auto states = [this] {
        m_list->refreshStates();
        emit entryChanged();
    };
    connect(&m_library, &ServerLibrary::changed, this, states);
    connect(&m_downloads, &ServerDownloads::progressChanged, this, states);
}

ServerBrowseModel::~ServerBrowseModel() = default;

void ServerBrowseModel::setServerId(const QString &id)
{
    if (id != m_serverId) {
        m_serverId = id;
        emit changed();
    }
}

// An empty or invalid value means the server's own start page: load() then uses the stored feed
// address, and showsStatus() can be true.
void ServerBrowseModel::setFeed(const QVariant &feed)
{
    const QUrl url = feed.toUrl();
    m_feed = url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    emit changed();
}

void ServerBrowseModel::setTitleParam(const QVariant &title)
{
    m_title = title.isValid() && !title.isNull() ? std::optional<QString>(title.toString()) : std::nullopt;
    emit changed();
}

// A title handed over by the previous page wins and is there before anything has loaded. Without
// one, the start page shows the server's name and a deeper page the title of its first loaded
// feed.
QString ServerBrowseModel::barTitle() const
{
    if (m_title)
        return *m_title;
    if (!m_feed) {
        const auto server = m_servers.server(m_serverId);
        return server ? server->name : QString();
    }
    return m_first ? m_first->title : QString();
}

QString ServerBrowseModel::serverName() const
{
    const auto server = m_servers.server(m_serverId);
    return server ? server->name : QString();
}

bool ServerBrowseModel::showsStatus() const { return !m_feed && m_servers.server(m_serverId).has_value(); }

bool ServerBrowseModel::searchable() const
{
    return m_first && (m_first->searchDescription || m_first->searchTemplate);
}

// Fetches the first page, or with `more` the page after the last one loaded, and appends its
// entries. One load runs at a time; further calls are ignored until it ends. A failed first page
// sets m_error, a failed later page only m_moreFailed, so the entries already listed can stay in
// view.
void ServerBrowseModel::load(bool more)
{
    if (m_loading)
        return;
    const auto server = m_servers.server(m_serverId);
    if (!server) {
        // A page kept for a server no longer linked: it says it could not load rather than waiting on a load
        // that never starts.
        m_error = QStringLiteral("other");
        emit changed();
        return;
    }
    // With no next page this is empty, and the return below comes before m_loading is set, so the
    // model is not left waiting.
    const std::optional<QUrl> address = more ? m_next : (m_feed ? m_feed : std::optional<QUrl>(server->feedUrl));
    if (!address)
        return;
    m_loading = true;
    if (!more)
        m_error.clear();
    m_moreFailed = false;
    emit changed();
    [](QPointer<ServerBrowseModel> self, LibraryServers *servers, QString id, QUrl address, bool more) -> QCoro::Task<> {
        std::optional<OpdsFeed> fetched;
        QString error;
        try {
            auto clientTask = servers->client(id);
            std::shared_ptr<OpdsClient> client = co_await std::move(clientTask);
            // Stored before the feed is fetched, because covers are requested as soon as the
            // entries appear and requestCover needs the client.
            if (self)
                self->m_client = client;
            auto feedTask = client->feed(address);
            fetched = co_await std::move(feedTask);
        } catch (const ServerAuthRequired &) {
            error = QStringLiteral("auth");
        } catch (const HttpRequestError &e) {
            error = e.isTooSlow() ? QStringLiteral("slow") : QStringLiteral("other");
        } catch (...) {
            error = QStringLiteral("other");
        }
        if (!self)
            co_return;
        if (fetched) {
            // Later pages do not replace the first one, which supplies the title and the search
            // data for the whole list.
            if (!self->m_first)
                self->m_first = fetched;
            // A next link back to the page itself ends the paging.
            self->m_next = fetched->next && *fetched->next != address ? fetched->next : std::nullopt;
            self->m_list->append(fetched->entries);
        } else if (more) {
            self->m_moreFailed = true;
        } else {
            self->m_error = error;
        }
        // Cleared before the signal, so that a handler reacting to changed can call load() again
        // right away.
        self->m_loading = false;
        emit self->changed();
    }(QPointer<ServerBrowseModel>(this), &m_servers, m_serverId, *address, more);
}

// Feed address and title are percent-encoded before they become query items, since a feed address
// can hold its own "&" and "=", which would otherwise split the query. The title "R&D" is written
// as R%26D.
QString ServerBrowseModel::location(const QString &serverId, const QUrl &feed, const QString &title)
{
    QUrl url;
    url.setPath(QStringLiteral("/books/servers/") + serverId);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("feed"), QString::fromUtf8(QUrl::toPercentEncoding(feed.toString(QUrl::FullyEncoded))));
    query.addQueryItem(QStringLiteral("title"), QString::fromUtf8(QUrl::toPercentEncoding(title)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Does nothing for blank terms or before the first page has loaded. The feed is copied into the
// coroutine because finding the search address may take a request of its own. Hits open as a new
// page titled with the terms; the current list is not touched.
void ServerBrowseModel::runSearch(const QString &text)
{
    const QString terms = text.trimmed();
    if (!m_first || terms.isEmpty())
        return;
    [](QPointer<ServerBrowseModel> self, LibraryServers *servers, QString id, OpdsFeed feed, QString terms) -> QCoro::Task<> {
        std::optional<QUrl> address;
        bool failed = false;
        try {
            auto clientTask = servers->client(id);
            std::shared_ptr<OpdsClient> client = co_await std::move(clientTask);
            auto search = client->searchUrl(feed, terms);
            address = co_await std::move(search);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed)
            emit self->notice(AppLocalizations::of().text(L10n::libraryServerLoadFailed));
        else if (address)
            emit self->pushRequested(location(id, *address, terms));
    }(QPointer<ServerBrowseModel>(this), &m_servers, m_serverId, *m_first, terms);
}

void ServerBrowseModel::activate(int index)
{
    const QList<OpdsEntry> &entries = m_list->entries();
    if (index < 0 || index >= entries.size())
        return;
    const OpdsEntry &e = entries.at(index);
    if (e.isNavigation()) {
        if (e.navigation)
            emit pushRequested(location(m_serverId, *e.navigation, e.title));
        return;
    }
    emit sheetRequested(index);
}

// Collects all roles of one row under their QML names by way of data(), so the sheet shows the
// same values as the list, and adds the entry's key. An index out of range gives an empty map.
QVariantMap ServerBrowseModel::entry(int index) const
{
    const QList<OpdsEntry> &entries = m_list->entries();
    if (index < 0 || index >= entries.size())
        return {};
    const OpdsEntry &e = entries.at(index);
    QVariantMap out;
    for (const auto &[role, name] : m_list->roleNames().asKeyValueRange())
        out.insert(QString::fromLatin1(name), m_list->data(m_list->index(index), role));
    out.insert(QStringLiteral("entryKey"), serverEntryKey(e).value_or(QString()));
    return out;
}

// The entry is copied into the coroutine, so the download depends neither on the list nor on this
// model. If the page is closed, the transfer goes on and only the notice is dropped.
void ServerBrowseModel::download(int index)
{
    const QList<OpdsEntry> &entries = m_list->entries();
    if (index < 0 || index >= entries.size() || !entries.at(index).isDownloadable())
        return;
    [](QPointer<ServerBrowseModel> self, ServerDownloads *downloads, QString id, OpdsEntry entry) -> QCoro::Task<> {
        QString message;
        try {
            auto task = downloads->add(id, entry);
            co_await std::move(task);
        } catch (const DuplicateBookError &) {
            // Already on the shelf: the sheet offers to open it.
        } catch (const ServerAuthRequired &) {
            message = AppLocalizations::of().text(L10n::libraryServerErrorAuth);
        } catch (const HttpRequestError &e) {
            // The failure text names the server, so it needs both the model and the record; if
            // either is gone, the general text is used.
            const auto server = self ? self->m_servers.server(id) : std::nullopt;
            const std::optional<QString> unfinished =
                server ? serverTransferFailureText(AppLocalizations::of(), std::current_exception(), server->name)
                       : std::nullopt;
            message = unfinished ? *unfinished : AppLocalizations::of().text(L10n::libraryServerLoadFailed);
        } catch (...) {
            message = importErrorCopy(AppLocalizations::of(), std::current_exception(), true).message;
        }
        // An empty message means success or a book already present, and neither calls for a
        // notice.
        if (self && !message.isEmpty())
            emit self->notice(message);
    }(QPointer<ServerBrowseModel>(this), &m_downloads, m_serverId, entries.at(index));
}

void ServerBrowseModel::cancelDownload(int index)
{
    const QList<OpdsEntry> &entries = m_list->entries();
    if (index < 0 || index >= entries.size())
        return;
    // Downloads are tracked by entry key, not by row; an entry without a key has nothing to
    // cancel.
    if (const auto key = serverEntryKey(entries.at(index)))
        m_downloads.cancel(*key);
}

// With a client, it decides which headers suit this address; without one, only the user agent is
// sent and no login.
HttpHeaders ServerBrowseModel::coverHeaders(const QUrl &address)
{
    return m_client ? m_client->headersFor(address) : HttpHeaders{{QStringLiteral("User-Agent"), kOpdsUserAgent}};
}

namespace {
// Covers larger than this are left as the placeholder.
constexpr qint64 kMaxCoverBytes = 4 * 1024 * 1024;
}  // namespace

// Fetches a row's thumbnail once and stores it as a data URL, so the view needs no network access
// or login of its own. A cover that fails, is too large or comes back empty leaves the row without
// one.
void ServerBrowseModel::requestCover(int index)
{
    const QList<OpdsEntry> &entries = m_list->entries();
    // The client is tested before the row is marked as asked, so a request that came too early can
    // be repeated later.
    if (index < 0 || index >= entries.size() || !entries.at(index).thumbnail || m_list->coverAsked(index) || !m_client)
        return;
    m_list->markCoverAsked(index);
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // A redirect could carry the login elsewhere: covers are taken only from where the feed points.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    const QUrl address = *entries.at(index).thumbnail;
    QNetworkRequest request(address);
    const HttpHeaders headers = coverHeaders(address);
    for (const auto &[name, value] : headers.entries())
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    // The transfer time-out restarts with every byte: the floor and a minute in all end a trickling cover.
    holdToLimits(reply, TransferLimits::smallRequest(std::chrono::seconds(60)));
    // A declared length over the limit ends the transfer at once. The total is -1 when the server
    // gives no length, and then the count of received bytes does it. The reply is the context
    // object, so the handler goes when the reply does.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxCoverBytes || total > kMaxCoverBytes)
            reply->abort();
    });
    // With the model as context, the handler does not run after the model is destroyed. The reply
    // is marked for deletion first, so each early return below releases it too.
    connect(reply, &QNetworkReply::finished, this, [this, reply, index] {
        reply->deleteLater();
        // Under the manual policy a redirect finishes without a network error, so the status must
        // be checked as well: a 302 stops here.
        if (reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty() || bytes.size() > kMaxCoverBytes)
            return;
        // The media type for "jpg" is image/jpeg, so ".jpg" becomes "jpg" and then "jpeg", while
        // ".png" simply becomes "png".
        const QString ext = OpdsClient::imageExt(bytes).mid(1);
        const QString type = ext == QLatin1String("jpg") ? QStringLiteral("jpeg") : ext;
        // Base64 turns 3 bytes into 4 characters, so a cover at the 4 MiB limit takes about 5.6
        // million characters, kept in memory with its row.
        m_list->setCover(index, QStringLiteral("data:image/%1;base64,").arg(type) + QString::fromLatin1(bytes.toBase64()));
    });
}

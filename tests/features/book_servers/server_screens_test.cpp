// The book server screens over loopback stand-ins: linking a server (the login asked only on a 401, wrong
// credentials, what is proposed and saved), browsing (pages, a next link to itself, folders, a refused login,
// a download that lands in the library), and every screen at three widths in both palettes. Pictures go to
// $VELMORA_SERVER_SHOTS (else "server_shots" beside the test program). Fails on any QML warning.
#include "core/network/connectivity_guard.h"
#include "../books/import/import_fixture.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/desktop/screen_services.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/server_downloads.h"
#include "features/book_servers/data/server_library.h"
#include "features/book_intake/domain/import_card_state.h"
#include "features/book_servers/presentation/book_server_models.h"
#include "features/book_servers/presentation/remote_qr_code.h"
#include "features/book_servers/presentation/wifi_transfer_model.h"
#include "features/books/domain/local_import_queue.h"
#include "shared/components/ui_switches.h"
#include "support/await_task.h"
#include "support/design_system_qml.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/trickle_server.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/library.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QTcpServer>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// Declared by hand at global scope because the function belongs to the QML module's registration
// code; inside the unnamed namespace below it would name a different function and fail to link.
// The fixture calls it once, before a screen is loaded.
void qml_register_types_Velmora_BookServers();

namespace {

// Builds the smallest feed the tests need: a title, the optional links, then the entries as given.
// An empty `next` or `search` leaves its link out, and that is how a test says "last page" or "no
// search". Text goes in unescaped, so titles and addresses passed here must already be valid
// inside XML.
QByteArray atomFeed(const QString &title, const QStringList &entries, const QString &next = {},
                    const QString &search = {})
{
    QByteArray out = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>" + title.toUtf8() + "</title>";
    if (!next.isEmpty())
        out += "<link rel=\"next\" href=\"" + next.toUtf8() + "\" type=\"application/atom+xml\"/>";
    if (!search.isEmpty())
        out += "<link rel=\"search\" href=\"" + search.toUtf8() + "\" type=\"application/opensearchdescription+xml\"/>";
    for (const QString &e : entries)
        out += e.toUtf8();
    return out + "</feed>";
}

// An entry with an acquisition link, which the browse model treats as a book. The default type
// gives a downloadable EPUB; passing "image/jpeg" gives an entry with nothing to download. The
// four values go through one `arg` call, so a "%2" inside a title or an address would not be
// substituted again.
QString book(const QString &id, const QString &title, const QString &href, const QString &type = "application/epub+zip")
{
    return QStringLiteral("<entry><id>%1</id><title>%2</title><author><name>R. Vale</name></author>"
                          "<summary>A short account of the long road.</summary>"
                          "<link rel=\"http://opds-spec.org/acquisition\" href=\"%3\" type=\"%4\"/></entry>")
        .arg(id, title, href, type);
}

// An entry whose link is a subsection, not an acquisition, so activating it asks for another page
// instead of the book sheet. The title is used twice, as the heading and inside the description.
QString folder(const QString &id, const QString &title, const QString &href)
{
    return QStringLiteral("<entry><id>%1</id><title>%2</title><content>Everything under %2</content>"
                          "<link rel=\"subsection\" href=\"%3\" type=\"application/atom+xml;profile=opds-catalog\"/></entry>")
        .arg(id, title, href);
}

// Gives null both when nothing has the name and when the object found is not a visual item, as
// with a model or a dialog. For those the tests call `findNamed` and cast the result themselves.
QQuickItem *named(QObject *root, const char *name) { return qobject_cast<QQuickItem *>(findNamed(root, name)); }

// Every item of that name at or below `root`.
QList<QQuickItem *> findAllNamed(QQuickItem *root, const char *name)
{
    // Walks the visual tree through `childItems` and not the QObject children, so the cards a view
    // creates are found by where they are shown. A match does not stop the descent: items of the
    // same name nested inside it are listed too, parents before children.
    QList<QQuickItem *> out;
    if (root->objectName() == QLatin1String(name))
        out << root;
    for (QQuickItem *child : root->childItems())
        out << findAllNamed(child, name);
    return out;
}

// The two functions differ in when the screen sees its arguments. `show` hands them to the Loader
// as initial properties, so they are set before the page completes; `showAsRouted` assigns them
// afterwards, so the page has to react to a change. The `page` alias lets the C++ side fetch the
// loaded screen.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
ApplicationWindow {
    color: AppColors.background
    property alias page: loader.item
    Loader { id: loader; anchors.fill: parent }
    function show(url, args) { loader.setSource(url, { args: args }) }
    // As the page host does: the route's arguments arrive once the page is made.
    function showAsRouted(url, args) {
        loader.setSource(url)
        if (loader.item && loader.item.hasOwnProperty("args"))
            loader.item.args = args
    }
}
)";

class ServerScreensTest : public ImportFixture
{
protected:
    ServerScreensTest()
    {
        // The constructor runs for each test, but QML types are registered for the whole process,
        // so the static makes this happen on the first construction alone.
        static const bool registered = [] {
            registerDesignSystemQml();
            qml_register_types_Velmora_BookServers();
            return true;
        }();
        Q_UNUSED(registered);
        // Set before a screen exists, so pages and dialogs come up with animations already off.
        UiSwitches::instance().setAnimationsDisabled(true);
        AppScope &scope = m_scope.scope();
        // Passwords go to a store in memory, so a test run leaves nothing in the platform's own
        // credential store and each test starts without saved logins.
        scope.set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
        // Replaces the platform call with one that records each request to turn the lock on or
        // off, in order, and finishes at once.
        scope.set<ScreenWakeLock>(std::make_unique<ScreenWakeLock>([this](bool on) -> QCoro::Task<> {
            m_wakeToggles.append(on);
            co_return;
        }));
        scope.set<LocalImportQueue>(std::make_unique<LocalImportQueue>(importer()));
        scope.set<ServerLibrary>(std::make_unique<ServerLibrary>(db()));
        // The one real book of the fixture, built once per test and served at /get/1.epub. The
        // transfer test uploads the same bytes.
        EpubFixture epub;
        epub.title = QStringLiteral("The Long Road");
        epub.docs = {{QStringLiteral("c1"), QStringLiteral("c1.xhtml"), QStringLiteral("<p>It began.</p>")}};
        m_epub = epub.build();
        // Each request the loopback server has no other reply for ends up in `answer`, which reads
        // the fixture's fields at that moment. Feeds added or a login switched on in the middle of
        // a test therefore take effect with the next request.
        m_http.setFallback([this](const FakeHttpRequest &r) { return answer(r); });
    }
    // The services in the scope hold references into this object: the wake lock's callback writes
    // to `m_wakeToggles`, and the queue and the library use the base fixture's importer and
    // database. Resetting here, in the destructor's body, ends them while the members and the base
    // are still alive.
    ~ServerScreensTest() override { m_scope.scope().reset(); }

    LibraryServers &servers() { return AppScope::instance().get<LibraryServers>(); }
    QList<bool> m_wakeToggles;
    // Ends with a slash, so paths are appended without a leading one: origin() + "p1" is requested
    // as "/p1". The keys of `m_feeds` do carry the slash.
    QString origin() const { return m_http.origin(); }

    // Answers in a fixed order: the login gate first, then the book file, then the feeds, and a
    // 404 for the rest. The path is noted before the gate, so `m_paths` also counts requests that
    // were refused.
    FakeHttpReply answer(const FakeHttpRequest &r)
    {
        m_paths << r.path;
        // With the login on, the header must match user "ann" and password "pw" to the byte. A
        // missing header and a wrong password get the same 401, so it is up to the client to tell
        // "asks for a login" from "login refused".
        if (m_login && r.header("Authorization") != "Basic " + QByteArray("ann:pw").toBase64()) {
            FakeHttpReply reply = FakeHttpReply::empty(401);
            reply.headers = {{"WWW-Authenticate", "Basic realm=\"books\""}};
            return reply;
        }
        // Comes after the gate, so the file needs the login as well. Other /get/ addresses in the
        // feeds have no file behind them and fall through to the 404.
        if (r.path == "/get/1.epub")
            return FakeHttpReply::text(m_epub, 200, "application/epub+zip");
        if (m_feeds.contains(r.path))
            return FakeHttpReply::text(m_feeds.value(r.path), 200, "application/atom+xml;profile=opds-catalog");
        return FakeHttpReply::empty(404);
    }

    // Saves the record directly, without the search the add form makes and without a login, so
    // `path` need not be served yet. The assertion inside leaves this helper but not the calling
    // test.
    void linkServer(const QString &id, const QString &name, const QString &path, const QString &kind = "opds")
    {
        const LibraryServer server{id, name, QUrl(origin() + path), kind, std::nullopt};
        ASSERT_TRUE(awaitTask(servers().save(server)).ok());
    }

    // Downloads a book of `address` from a linked server named "Home" whose files come under `fileLimits` (and
    // `receiveTimeout`, when given): the download's notice and the words on its card in the Books tab.
    std::pair<QString, QString> failedDownloadFromHome(const QString &address, TransferLimits fileLimits,
                                                       std::optional<std::chrono::milliseconds> receiveTimeout = {})
    {
        using namespace std::chrono_literals;
        // The page itself comes from the quick loopback server while the book's address may point
        // elsewhere, so the failure under test is the file's and not the feed's.
        m_feeds.insert("/p1", atomFeed("Fiction", {book("b1", "Slow", address)}));
        linkServer("s1", "Home", "p1");
        // The limits are put on the client before the model loads anything. This relies on the
        // model being given the same client for "s1" as the one fetched here.
        auto home = awaitTask(servers().client("s1"));
        // The early returns give two empty strings. An empty notice equals an empty card, so
        // callers check the notice's own words as well as that the two agree.
        if (!home.ok())
            return {};
        (*home.value)->setLimits({1024, 5s, 20s}, fileLimits);
        // Left alone when no value is given, so tests about the transfer limits keep the client's
        // own receive timeout.
        if (receiveTimeout)
            (*home.value)->setReceiveTimeout(*receiveTimeout);
        ServerBrowseModel browse;
        browse.setServerId("s1");
        browse.load();
        if (!waitUntil([&] { return browse.feedLoaded(); }))
            return {};
        // The spy is connected before the download starts, so a notice sent from within `download`
        // is not missed.
        QSignalSpy notices(&browse, &ServerBrowseModel::notice);
        browse.download(0);
        // `wait` looks for a further signal, so it is called just when none has arrived yet;
        // waiting after the notice came would run out the time and report a failure.
        if (notices.count() == 0 && !notices.wait(kPatienceMs))
            return {};
        // The download just started is the newest task, which the queue keeps at the end.
        const LocalImportTask failed = LocalImportQueue::instance().tasks().last();
        return {notices.first().first().toString(), localImportCardState(AppLocalizations::of(), failed, false).label};
    }

    // Declared before `m_scope` so that the temporary data directory exists when the scope is
    // built and outlasts it: members are created in this order and destroyed in reverse.
    TempDataDir m_dirForScope;
    ScopedAppScope m_scope;
    FakeHttpServer m_http;
    // Path, with its leading slash, to the feed served there.
    QHash<QString, QByteArray> m_feeds;
    // The paths asked for, in order and with repeats, so a test can count how often a page was
    // fetched.
    QStringList m_paths;
    // Read at each request; switching it on after a page has loaded imitates a server that begins
    // to refuse.
    bool m_login = false;
    QByteArray m_epub;
    QString m_shots = shotDirectory("VELMORA_SERVER_SHOTS", "server_shots");
};

// The wake lock follows the life of the model and not a running transfer: the model here is never
// started and is offered no address, yet the lock goes on when it is made and off when it is
// destroyed.
TEST_F(ServerScreensTest, TheTransferKeepsTheScreenAwakeWhileItIsOpen)
{
    {
        // The enclosing block ends the model's life, and that is the event the last check waits
        // for.
        WifiTransferModel model;
        model.setAddressChooser([] { return std::optional<QHostAddress>(); });
        ASSERT_TRUE(waitUntil([&] { return m_wakeToggles == QList<bool>{true}; }));
    }
    // Comparing the whole list also rules out repeated requests: exactly one "on" followed by one
    // "off".
    EXPECT_TRUE(waitUntil([&] { return m_wakeToggles == (QList<bool>{true, false}); }));
}

// The kind of connection decides with the address: a private address on a wired or Wi-Fi connection (or one the
// platform cannot name) starts the transfer; on mobile data there is no local network to offer.
TEST_F(ServerScreensTest, TheTransferStartsOnlyOnALocalNetworkConnection)
{
    // The address offered is the same in each row, so the phase can differ through the
    // connection's medium alone. An unknown medium counts as local, and mobile data ends in
    // "noWifi" although an address is there.
    const struct {
        ConnectivityGuard::Medium medium;
        const char *phase;
    } cases[] = {{ConnectivityGuard::Medium::wired, "running"},
                 {ConnectivityGuard::Medium::wifi, "running"},
                 {ConnectivityGuard::Medium::unknown, "running"},
                 {ConnectivityGuard::Medium::cellular, "noWifi"}};
    for (const auto &c : cases) {
        // The probe is a replaceable function shared by the whole process. It is put in place
        // before the model is made, and `m` is copied into it so that it does not depend on the
        // loop variable.
        ConnectivityGuard::mediumProbe() = [m = c.medium] { return m; };
        WifiTransferModel model;
        model.setAddressChooser([] { return std::optional<QHostAddress>(QHostAddress::LocalHost); });
        model.start();
        // An expectation and not an assertion, so a failing row still reaches the line that puts
        // the real probe back.
        EXPECT_EQ(model.phase(), c.phase) << int(c.medium);
    }
    // Without this, later tests in the same process would go on seeing mobile data.
    ConnectivityGuard::mediumProbe() = &ConnectivityGuard::platformMedium;
}

// A note of one line sent from a browser, with or without its final line break, is a text to read, not an
// empty file.
TEST_F(ServerScreensTest, AOneLineTextSentOverTheNetworkLandsOnTheShelf)
{
    WifiTransferModel model;
    model.setAddressChooser([] { return std::optional<QHostAddress>(QHostAddress::LocalHost); });
    model.start();
    ASSERT_EQ(model.phase(), "running");
    // The address carries the port and a path that has to lead each upload, so both are read from
    // it instead of being assumed.
    const QUrl address(model.fullAddress());
    const QList<QByteArray> bodies{"hello not a book", "a second note\n"};
    // The two bodies must differ: the file name and upload id come from the body's position in the
    // list, giving 0.txt and 1.txt.
    for (const QByteArray &body : bodies) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        ASSERT_TRUE(socket.waitForConnected(kPatienceMs));
        const QByteArray name = QByteArray::number(bodies.indexOf(body)) + ".txt";
        // The request is written out by hand, as a browser's upload would arrive: the blank line
        // ends the head, and Content-Length tells the server where the note ends, with or without
        // a line break.
        socket.write("PUT " + address.path().toUtf8() + "/upload?id=" + name + "&name=" + name
                     + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0; }));
        // The reply confirms that the bytes were received; importing them goes on afterwards,
        // which is why the shelf is awaited separately below.
        EXPECT_TRUE(socket.readAll().endsWith("{\"ok\":true}"));
    }
    // Nothing may still be on its way before the counts are compared, or the exact text below
    // could be read halfway through the imports.
    ASSERT_TRUE(waitUntil([&] { return !model.counts().contains("ON THE WAY"); })) << model.counts().toStdString();
    EXPECT_EQ(model.counts(), "2 ON YOUR SHELF");
    QStringList titles;
    // The titles come from the text and not from the names 0.txt and 1.txt, and the trailing line
    // break is gone. Each row also remembers that it arrived over Wi-Fi.
    for (const UserBookLocal &row : bookRows()) {
        titles << row.title;
        EXPECT_EQ(row.origin, QStringLiteral("wifi"));
    }
    // The order of the rows is not part of what is checked.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"a second note", "hello not a book"}));
}

// How a name is proposed for a found server. A title is trimmed and used if short enough; the
// 50-character one is passed over for the kind, "Komga". The kind "opds" says nothing about the
// product, so the address is used: nas:8080 keeps its port, while 443 is dropped because it is the
// default for https.
TEST(AddServerNames, TitleThenKindThenAddress)
{
    struct Case {
        const char *title, *kind, *typed, *expected;
    };
    for (const Case c : {Case{"  My Books  ", "opds", "http://nas/", "My Books"},
                         Case{"A catalogue title far longer than forty characters", "komga", "http://nas/", "Komga"},
                         Case{"", "calibre-web", "http://nas/", "Calibre-Web"},
                         Case{"", "opds", "http://nas:8080/opds", "nas:8080"},
                         Case{"", "opds", "https://books.example.com:443/opds", "books.example.com"}}) {
        // Title and kind are the two fields filled in, and the name is worked out without a model
        // or a network.
        ProbeResult found;
        found.feed.title = QString::fromUtf8(c.title);
        found.kind = QString::fromUtf8(c.kind);
        EXPECT_EQ(AddServerModel::defaultName(found, QUrl(QString::fromUtf8(c.typed))), QString::fromUtf8(c.expected)) << c.typed;
    }
}

// A symbol of version v is 17 + 4v modules wide, so version 1 gives 21 and version 3 gives 29. The
// 32 characters need byte mode because of their lower-case letters. At level M version 2 holds 26
// bytes and version 3 holds 42, hence 29; at level L the address would still fit version 2 and the
// width would be 25.
TEST(RemoteQr, SmallestVersionAtLevelM)
{
    // A 32-character address: version 3, 29 modules a side.
    const QString address = QStringLiteral("http://192.168.178.42:54321/abcd");
    // Guards the example itself: with a shorter address the expected width below could change for
    // a reason that has nothing to do with the encoder.
    ASSERT_EQ(address.size(), 32);
    EXPECT_EQ(encodeQr(address).width, 29);
    EXPECT_EQ(encodeQr(QStringLiteral("x")).width, 21);
    const QrSymbol s = encodeQr(address);
    // The modules are one flat list, side times side, with no quiet border included, so index 0 is
    // the symbol's own top left corner.
    EXPECT_EQ(s.dark.size(), 29 * 29);
    EXPECT_TRUE(s.dark.at(0)); // the finder pattern's corner
}

// Three refusals made from the typed text: a scheme other than http or https, an address without a
// host, and plain http to a public address. The last gets its own message, since http is accepted
// for addresses on the local network.
TEST_F(ServerScreensTest, AddressesThatAreRefusedBeforeAnyRequest)
{
    // One form is used for all three, so each attempt also has to replace the error left by the
    // one before.
    AddServerModel form;
    for (const auto &[typed, key] : {std::pair{"ftp://nas/opds", "libraryServerErrorInvalid"},
                                     std::pair{"http://", "libraryServerErrorInvalid"},
                                     std::pair{"http://8.8.8.8/opds", "libraryServerErrorInsecure"}}) {
        form.setProperty("address", QString::fromUtf8(typed));
        form.connectServer();
        ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
        EXPECT_EQ(form.errorKey(), QString::fromUtf8(key)) << typed;
        EXPECT_FALSE(form.found());
    }
    // The loopback server saw no request at all during the three attempts.
    EXPECT_TRUE(m_paths.isEmpty());
}

// A server that sends its head and then a byte a now and then ends the search with a message that names it.
TEST_F(ServerScreensTest, ATricklingServerEndsTheSearchWithItsName)
{
    using namespace std::chrono_literals;
    // One byte every 50 ms: the connection is never quiet for long, so a timeout on silence would
    // not end it. In the 300 ms given to the probe below about six bytes arrive, far too few for a
    // feed.
    TrickleServer crawl(100000, 1, 50, "application/atom+xml");
    AddServerModel form;
    form.setProbeLimits({1024, 300ms, 20s});
    form.setProperty("address", crawl.url(QStringLiteral("/opds")));
    form.connectServer();
    // Busy must be set before `connectServer` returns; otherwise the wait for "not busy" on the
    // next line would succeed before the search had begun.
    EXPECT_TRUE(form.busy());
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_EQ(form.errorKey(), "libraryServerErrorTooSlow");
    // The label is host and port without scheme or path. The port differs from run to run, so it
    // is cut from the server's own origin.
    const QString label = QStringLiteral("127.0.0.1:") + crawl.origin().section(u':', -1);
    EXPECT_EQ(form.errorServer(), label);
    // The sentence opens with the server's name, so the label has to land in the first words of
    // the filled-in text.
    EXPECT_TRUE(AppLocalizations::of().text(L10n::libraryServerErrorTooSlow, label).startsWith(label));
    EXPECT_FALSE(form.found());
}

// A linked server that trickles: its page ends in the error that names it, and so does a download's notice.
TEST_F(ServerScreensTest, ATricklingLinkedServerNamesItselfOnThePageAndForADownload)
{
    using namespace std::chrono_literals;
    TrickleServer crawl(100000, 1, 50, "application/atom+xml");
    // Saved under a name of its own, so the checks can tell the linked server's name from its bare
    // address.
    const LibraryServer record{"s9", "Attic NAS", QUrl(crawl.url(QStringLiteral("/opds"))), "opds", std::nullopt};
    ASSERT_TRUE(awaitTask(servers().save(record)).ok());
    // The short limits go on the client for feeds and files alike, before the page asks for its
    // first feed.
    auto client = awaitTask(servers().client("s9"));
    ASSERT_TRUE(client.ok());
    (*client.value)->setLimits({1024, 300ms, 20s}, {1024, 300ms, {}});

    ServerBrowseModel page;
    page.setServerId("s9");
    page.load();
    ASSERT_TRUE(waitUntil([&] { return !page.error().isEmpty(); }));
    // The model reports a short key and the server's name apart; the page makes the sentence out
    // of them.
    EXPECT_EQ(page.error(), "slow");
    EXPECT_EQ(page.serverName(), "Attic NAS");

    // A second server, "Home", serves a good page whose book lies on the trickling one. The notice
    // names "Home", the server the reader linked, and not the host the file came from.
    const auto [notice, card] = failedDownloadFromHome(crawl.url(QStringLiteral("/slow.epub")), {1024, 300ms, {}});
    EXPECT_TRUE(notice.startsWith("Home started to answer")) << notice.toStdString();
    // The few bytes that did arrive must not turn into a book.
    EXPECT_TRUE(bookRows().isEmpty());
    // The download's card in the Books tab names the server too, not the words of a pasted link.
    EXPECT_EQ(card, notice);
}

// A server that sends the head of its answer and then nothing is told apart from one where nothing answered: the
// search says it answered and then stopped sending, and names it, and so do a linked server's download notice and
// its card.
TEST_F(ServerScreensTest, AServerThatFallsSilentAfterItsHeadSaysSoAndNamesItself)
{
    using namespace std::chrono_literals;
    TrickleServer silent(100000, 1, 3600000, "application/atom+xml"); // the head at once, its first byte in an hour
    AddServerModel form;
    // The transfer limits are set far too wide to act, so it is the 400 ms receive timeout that
    // ends this search. That separates "stalled" from the "too slow" of the tests above.
    form.setProbeLimits({0, 60s, {}});
    form.setProbeReceiveTimeout(400ms);
    form.setProperty("address", silent.url(QStringLiteral("/opds")));
    form.connectServer();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_EQ(form.errorKey(), "libraryServerErrorStalled");
    const QString label = QStringLiteral("127.0.0.1:") + silent.origin().section(u':', -1);
    EXPECT_EQ(form.errorServer(), label);
    EXPECT_EQ(AppLocalizations::of().text(L10n::libraryServerErrorStalled, label),
              label + QStringLiteral(" answered, then stopped sending, so we stopped waiting. Check the server and its network, then try again."));

    // The same split for a file: 60 s in the limits and 400 ms of silence, so the notice speaks of
    // a server that stopped and not of a slow one.
    const auto [notice, card] = failedDownloadFromHome(silent.url(QStringLiteral("/quiet.epub")), {0, 60s, {}}, 400ms);
    EXPECT_TRUE(notice.startsWith("Home answered, then stopped sending")) << notice.toStdString();
    EXPECT_EQ(card, notice);
}

// A linked server whose book address answers nothing at all (the connection refused) is named too: its download's
// notice and card say the server did not answer, not that a page could not be loaded.
TEST_F(ServerScreensTest, AServerThatDoesNotAnswerADownloadIsNamed)
{
    using namespace std::chrono_literals;
    // Listening lets the system pick a free port and closing gives it up again, so a connection to
    // that port is refused at once and the test need not sit through a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const auto [notice, card] =
        failedDownloadFromHome(QStringLiteral("http://127.0.0.1:%1/gone.epub").arg(port), {0, 60s, {}});
    EXPECT_EQ(notice, QStringLiteral("Home did not answer, so nothing was downloaded. Check the server is on and on the "
                                     "same network, then try again."));
    EXPECT_EQ(card, notice);
}

// One form is taken through the whole path of a protected server: no login, a blank user name, a
// wrong password, the right one, then saving. The saved server is then opened in a second form for
// editing.
TEST_F(ServerScreensTest, LoginAskedOnA401ThenWrongThenSavedAndOpened)
{
    m_login = true;
    // The 50-character title is too long to be proposed as a name, so the name has to come from
    // the kind. The path is the one thing in this answer that points to Komga.
    m_feeds.insert("/opds/v1.2/catalog", atomFeed("A catalogue title far longer than forty characters", {}));
    AddServerModel form;
    // Sets both fields each time, so nothing is left over from the previous attempt, and returns
    // once the search has ended.
    const auto connect = [&](const QString &user, const QString &password) {
        form.setProperty("username", user);
        form.setProperty("password", password);
        form.connectServer();
        EXPECT_TRUE(form.busy());
        EXPECT_TRUE(waitUntil([&] { return !form.busy(); }));
    };
    form.setProperty("address", origin() + "opds/v1.2/catalog");
    connect({}, {});
    EXPECT_TRUE(form.loginShown());
    EXPECT_EQ(form.errorKey(), QString()); // the login heading alone asks
    connect("   ", "pw");                  // spaces are no user name: nothing is sent, the server still asks
    EXPECT_EQ(form.errorKey(), QString());
    // The first 401 showed the login fields without an error. Now that a login was sent, the same
    // status means it was wrong, and an error appears.
    connect("ann", "wrong");
    EXPECT_EQ(form.errorKey(), "libraryServerErrorAuth");
    // The spaces around the name have to be trimmed before sending, since the server compares the
    // header with "ann:pw" exactly.
    connect(" ann ", "pw");
    ASSERT_TRUE(form.found());
    EXPECT_EQ(form.foundKind(), "KOMGA");
    EXPECT_EQ(form.property("name").toString(), "Komga");

    // Clearing the proposed name does not block saving; a blank one falls back to host and port,
    // as checked below.
    form.setProperty("name", "  ");
    // A new server is opened after saving, and the signal carries its id, which is how the test
    // finds the record.
    QSignalSpy opened(&form, &AddServerModel::openServer);
    form.save();
    ASSERT_TRUE(opened.count() > 0 || opened.wait(kPatienceMs));
    const std::optional<LibraryServer> saved = servers().server(opened.first().first().toString());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QUrl(origin()).host() + ":" + QString::number(m_http.port())); // blank: the short label
    EXPECT_EQ(saved->username, QStringLiteral("ann"));
    EXPECT_EQ(saved->kind, "komga");
    // The password is not part of the server's record: it lies in the secure store under a key
    // made from the server's id.
    auto password = awaitTask(AppScope::instance().secureStore().read(LibraryServerStore::passwordKey(saved->id)));
    ASSERT_TRUE(password.ok());
    EXPECT_EQ(*password.value, std::optional<QString>("pw"));

    // Editing fills the saved values, never the password, and closes after saving again.
    AddServerModel edit;
    // Looks up the saved record and fills the form from it at once, so the checks that follow need
    // no wait.
    edit.setEditId(saved->id);
    EXPECT_TRUE(edit.loginShown());
    EXPECT_EQ(edit.property("username").toString(), "ann");
    EXPECT_EQ(edit.property("password").toString(), QString());
    // The field starts out empty and this server asks for a login, so the password is entered
    // again before connecting.
    edit.setProperty("password", "pw");
    edit.connectServer();
    ASSERT_TRUE(waitUntil([&] { return edit.found(); }));
    // Editing ends with a request to close the form, where adding ended with a request to open the
    // server.
    QSignalSpy closed(&edit, &AddServerModel::closeRequested);
    edit.save();
    ASSERT_TRUE(closed.count() > 0 || closed.wait(kPatienceMs));
    // Saving an edited server replaces the record under its id instead of adding a second one.
    EXPECT_EQ(servers().servers().size(), 1);
}

// Works on stored records alone; neither address is contacted, so they can be made up. The login
// has two halves, the user name in the record and the password in the secure store, and a rename
// has to keep both.
TEST_F(ServerScreensTest, RenameKeepsTheLoginAndMovesLastRemoveDropsThePassword)
{
    const LibraryServer a{"a", "First", QUrl("http://nas:8080/opds"), "calibre", "ann"};
    const LibraryServer b{"b", "Second", QUrl("https://books.example.com/opds"), "opds", std::nullopt};
    ASSERT_TRUE(awaitTask(servers().save(a, QStringLiteral("pw"))).ok());
    ASSERT_TRUE(awaitTask(servers().save(b)).ok());
    LibraryServersModel model;
    ASSERT_EQ(model.servers().size(), 2);
    // The label is the short address: a port that was typed is kept, and the path is left out.
    EXPECT_EQ(model.servers()[0].toMap().value("label"), "nas:8080");
    EXPECT_EQ(model.servers()[0].toMap().value("kind"), "CALIBRE");
    EXPECT_EQ(model.servers()[1].toMap().value("label"), "books.example.com");
    QSignalSpy changed(&model, &LibraryServersModel::changed);
    // A name of nothing but spaces is ignored, and no change is announced.
    model.rename("a", "   ");
    // Gives a late signal time to show up before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0);
    model.rename("a", "  Home  ");
    ASSERT_TRUE(changed.count() > 0 || changed.wait(kPatienceMs));
    // The list is read again after the change. The renamed server now stands at index 1, because
    // saving a record moves it to the end.
    const QVariantList after = model.servers();
    EXPECT_EQ(after[1].toMap().value("id"), "a");
    EXPECT_EQ(after[1].toMap().value("name"), "Home");
    const std::optional<LibraryServer> renamed = servers().server("a");
    EXPECT_EQ(renamed->username, QStringLiteral("ann"));
    EXPECT_EQ(renamed->feedUrl, a.feedUrl);
    const QString key = LibraryServerStore::passwordKey("a");
    EXPECT_EQ(*awaitTask(AppScope::instance().secureStore().read(key)).value, std::optional<QString>("pw"));
    model.remove("a");
    ASSERT_TRUE(waitUntil([&] { return model.servers().size() == 1; }));
    // The read itself succeeds and holds no value. It is checked as soon as the server has left
    // the list, so the password must be gone by then.
    EXPECT_EQ(*awaitTask(AppScope::instance().secureStore().read(key)).value, std::nullopt);
}

// Follows a reader from the root folder into a page of books and on to its second page. The second
// page names itself as the next one, which would load forever if the model followed it.
TEST_F(ServerScreensTest, PagesLoadUntilANextLinkBackToItself)
{
    // The chain is /root to /p1 to /p2, and the next link of /p2 is /p2 again. The folder in /p2
    // points to an address nobody serves, which does no harm because it is asked for but not
    // opened.
    m_feeds.insert("/root", atomFeed("Root", {folder("f1", "Fiction", origin() + "p1")}));
    m_feeds.insert("/p1", atomFeed("Fiction", {book("b1", "One", origin() + "x/1.epub")}, origin() + "p2"));
    m_feeds.insert("/p2", atomFeed("Fiction", {folder("f2", "More", origin() + "p3")}, origin() + "p2"));
    linkServer("s1", "Home", "root");

    ServerBrowseModel root;
    root.setServerId("s1");
    // The status line belongs to the server's root page and comes from the saved record, so it is
    // there before anything has loaded.
    EXPECT_TRUE(root.showsStatus());
    EXPECT_EQ(root.barTitle(), "Home");
    QSignalSpy pushed(&root, &ServerBrowseModel::pushRequested);
    root.load();
    ASSERT_TRUE(waitUntil([&] { return root.feedLoaded(); }));
    EXPECT_TRUE(root.navigation());
    EXPECT_FALSE(root.searchable());
    root.activate(0);
    // The model does not open the folder itself: it sends out a route and leaves the navigation to
    // the page. The signal comes from within `activate`, so no wait is needed.
    ASSERT_EQ(pushed.count(), 1);
    const QUrl location(pushed.first().first().toString());
    EXPECT_EQ(location.path(), "/books/servers/s1");
    const QUrlQuery query(location);
    // The folder's address travels inside the route's query and is therefore escaped there; full
    // decoding brings back the original for the comparison.
    EXPECT_EQ(query.queryItemValue("feed", QUrl::FullyDecoded), origin() + "p1");
    EXPECT_EQ(query.queryItemValue("title", QUrl::FullyDecoded), "Fiction");

    ServerBrowseModel books;
    books.setServerId("s1");
    // With a feed set, the model opens that page instead of the server's root, and the status line
    // is left out.
    books.setFeed(QUrl(origin() + "p1"));
    EXPECT_FALSE(books.showsStatus());
    books.load();
    ASSERT_TRUE(waitUntil([&] { return books.feedLoaded(); }));
    EXPECT_EQ(books.barTitle(), "Fiction");
    EXPECT_TRUE(books.canLoadMore());
    // The argument asks for the next page to be added to the entries already there, where a plain
    // `load` fetches the first one.
    books.load(true);
    // Both conditions matter: two entries show that the page was added, and the end of loading
    // that the next link has been taken in.
    ASSERT_TRUE(waitUntil([&] { return books.count() == 2 && !books.loading(); }));
    // A first page of books keeps the grid; the folder among its tiles still opens as a folder.
    EXPECT_FALSE(books.navigation());
    // The next link equals the page just read, so the model counts the list as complete. The
    // further `load(true)` below then does nothing, and /p2 stays at one request.
    EXPECT_FALSE(books.canLoadMore());
    books.load(true);
    EXPECT_EQ(m_paths.count("/p2"), 1);
    QSignalSpy sheet(&books, &ServerBrowseModel::sheetRequested);
    QSignalSpy folderPush(&books, &ServerBrowseModel::pushRequested);
    // What opens depends on the entry and not on the page's layout: the book asks for its sheet,
    // the folder for a new page.
    books.activate(0);
    books.activate(1);
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_EQ(folderPush.count(), 1);

    // A removed server loads nothing and loses its status line and name.
    ASSERT_TRUE(awaitTask(servers().remove("s1")).ok());
    // The record is looked up when asked for, so a model that is already open loses the name as
    // soon as the server is gone.
    EXPECT_FALSE(root.showsStatus());
    EXPECT_EQ(root.barTitle(), QString());
}

// A failure is reported in two ways. On a later page the entries stay and `moreFailed` is set; on
// the first page there is nothing to keep, so `error` is set and the page counts as not loaded.
TEST_F(ServerScreensTest, ARefusedLoginOnTheFirstPageAndOnALaterOne)
{
    m_feeds.insert("/p1", atomFeed("Fiction", {book("b1", "One", origin() + "x/1.epub")}, origin() + "p2"));
    linkServer("s1", "Home", "p1");
    ServerBrowseModel browse;
    browse.setServerId("s1");
    browse.load();
    ASSERT_TRUE(waitUntil([&] { return browse.feedLoaded(); }));
    // Switched on between the two pages, so the first loads freely and the second is refused.
    m_login = true;
    browse.load(true);
    ASSERT_TRUE(waitUntil([&] { return browse.moreFailed(); }));
    EXPECT_EQ(browse.error(), QString()); // only the footer retry
    EXPECT_EQ(browse.count(), 1);

    // A fresh model for the same server now meets the refusal on its first page.
    ServerBrowseModel again;
    again.setServerId("s1");
    again.load();
    ASSERT_TRUE(waitUntil([&] { return !again.error().isEmpty(); }));
    EXPECT_EQ(again.error(), "auth");
    EXPECT_FALSE(again.feedLoaded());
}

// The path of a download through one entry: its fraction starts at 0 and goes back to -1 when
// nothing is running, and the entry then has the key of the book it became.
TEST_F(ServerScreensTest, ADownloadRunsThenTheEntryIsInTheLibrary)
{
    // The second entry offers a picture alone, so it is listed but has no format label and cannot
    // be downloaded.
    m_feeds.insert("/p1", atomFeed("Fiction", {book("b1", "The Long Road", origin() + "get/1.epub"),
                                               book("b2", "Pictures only", origin() + "c.jpg", "image/jpeg")}));
    linkServer("s1", "Home", "p1");
    ServerBrowseModel browse;
    browse.setServerId("s1");
    browse.load();
    ASSERT_TRUE(waitUntil([&] { return browse.feedLoaded(); }));
    EXPECT_EQ(browse.entry(0).value("formatLabel"), "EPUB");
    EXPECT_EQ(browse.entry(1).value("downloadable"), false);
    EXPECT_EQ(browse.entry(1).value("formatLabel"), QString());
    QList<double> fractions;
    // Notes the fraction at each change, connected before the download so that the very first
    // value, 0, is caught.
    QObject::connect(&browse, &ServerBrowseModel::entryChanged, [&] { fractions << browse.entry(0).value("fraction").toDouble(); });
    browse.download(0);
    // A key on the entry means that the import has finished too, not just the transfer.
    ASSERT_TRUE(waitUntil([&] { return !browse.entry(0).value("bookKey").toString().isEmpty(); }));
    EXPECT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.first(), 0.0);
    EXPECT_EQ(browse.entry(0).value("fraction").toDouble(), -1.0);
    EXPECT_EQ(bookRows().size(), 1);
    browse.download(1); // nothing to fetch
    // Time for a wrongly started download to leave its mark, before the row count shows that none
    // did.
    QTest::qWait(100);
    settleUntil([&] { return bookRows().size() == 1; });
    EXPECT_EQ(bookRows().size(), 1);
}

// ---- Screens ----

class ServerScreenShots : public ServerScreensTest
{
protected:
    // `root` owns the window and everything in it; `window` and `page` are borrowed from it and
    // end with it. The engine has to outlive this object, so the tests declare the engine first.
    struct Shown {
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        QQuickItem *page = nullptr;
    };
    // Makes a window of the given width, loads one screen into it and returns once the page is
    // there. `asRouted` picks the way the arguments are handed over.
    Shown show(QQmlEngine &engine, const char *screen, const QVariantMap &args, int width, bool asRouted = false)
    {
        QQmlComponent component(&engine);
        // The address is a made-up one: the text has no file, but the engine needs a base for
        // relative addresses and a name for its messages.
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/ServerWindow.qml")));
        Shown s;
        s.root.reset(component.create());
        EXPECT_TRUE(s.root) << component.errorString().toStdString();
        s.window = qobject_cast<QQuickWindow *>(s.root.get());
        // The narrowest width gets a slightly lower window, 860 against 900.
        s.window->resize(width, width == 420 ? 860 : 900);
        s.window->show();
        // The window must be on screen before the page is loaded, since keyboard focus and
        // pictures need an exposed window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, kPatienceMs));
        // Functions written in QML take their arguments as QVariant, so even the text is wrapped;
        // with other types the call would find no matching function.
        QMetaObject::invokeMethod(s.window, asRouted ? "showAsRouted" : "show",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/BookServers/%1.qml").arg(screen)),
                                  Q_ARG(QVariant, args));
        // The Loader works synchronously for these embedded screens, so the page can be read right
        // after the call. A screen that fails to load leaves null here.
        s.page = s.window->property("page").value<QQuickItem *>();
        EXPECT_TRUE(s.page) << screen;
        return s;
    }
    void shoot(Shown &s, const char *name, int width)
    {
        saveThemeShots(*s.window, m_shots, "servers", QString::fromLatin1(name), width);
    }
    // One width each for a phone, a tablet and a desktop window.
    static constexpr int kWidths[] = {420, 800, 1400};
};

// Shows the list first without servers and then with two, in the same window, so the switch from
// the Calibre hint to the cards has to happen while the page is open.
TEST_F(ServerScreenShots, TheServersListEmptyAndLinked)
{
    // Made before the engine and read after the loop, so it also collects warnings given while a
    // window is being torn down.
    MessageCollector messages;
    for (const int width : kWidths) {
        // A new engine for each width, so no page or cached state is carried from one size to the
        // next.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "LibraryServersScreen", {}, width);
        ASSERT_TRUE(s.page);
        QQuickItem *calibre = named(s.page, "calibreLink");
        ASSERT_TRUE(calibre);
        EXPECT_TRUE(calibre->isVisible());
        EXPECT_EQ(findAllNamed(s.page, "serverCard").size(), 0);
        // The add button leads with a drawn plus icon, its label the catalogue's text alone.
        QQuickItem *add = named(s.page, "addServerButton");
        ASSERT_TRUE(add);
        EXPECT_EQ(add->property("text").toString(), QStringLiteral("Add a server"));
        QQuickItem *plus = named(add, "addServerIcon");
        ASSERT_TRUE(plus);
        EXPECT_EQ(plus->property("name").toString(), QStringLiteral("add"));
        shoot(s, "list-empty", width);
        // The servers are linked after the page has opened; the cards below must appear without a
        // reload.
        if (servers().servers().isEmpty()) {
            linkServer("s1", "Calibre", "opds");
            const LibraryServer komga{"s2", "Komga at home", QUrl("http://192.168.1.20:25600/opds/v1.2/catalog"), "komga", "ann"};
            ASSERT_TRUE(awaitTask(servers().save(komga)).ok());
        }
        QTest::qWait(50);
        settleUntil([&] { return !(calibre->isVisible()); });
        EXPECT_FALSE(calibre->isVisible());
        EXPECT_EQ(findAllNamed(s.page, "serverCard").size(), 2);
        shoot(s, "list-linked", width);
        // Both are removed again so that the next width begins with the empty list.
        ASSERT_TRUE(awaitTask(servers().remove("s1")).ok());
        ASSERT_TRUE(awaitTask(servers().remove("s2")).ok());
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Drives the form through the page's own fields and its `connectNow`, not through the model, so
// the bindings between fields and model are tested as well. Each state is photographed before the
// next step changes it.
TEST_F(ServerScreenShots, AddServerFormLoginErrorAndFound)
{
    MessageCollector messages;
    m_login = true;
    m_feeds.insert("/opds", atomFeed("calibre library", {}));
    for (const int width : kWidths) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "AddServerScreen", {}, width);
        ASSERT_TRUE(s.page);
        // The model lives inside the page. It is fetched to wait on its state, while the typing
        // goes through the fields.
        auto *form = qobject_cast<AddServerModel *>(findNamed(s.page, "addServerModel"));
        ASSERT_TRUE(form);
        // Adding a server: the address takes the keyboard as the page opens.
        auto *address = findNamed(s.page, "addressField")->property("input").value<QQuickItem *>();
        ASSERT_TRUE(address);
        EXPECT_TRUE(QTest::qWaitFor([&] { return address->hasActiveFocus(); }, kPatienceMs)) << width;
        shoot(s, "add-form", width);
        // Setting the field's text must reach the model before `connectNow` uses the address.
        findNamed(s.page, "addressField")->setProperty("text", origin() + "opds");
        QMetaObject::invokeMethod(s.page, "connectNow");
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
        // The first 401 shows the login fields and leaves the error hidden; the wrong password
        // further down is what brings the error out.
        EXPECT_TRUE(named(s.page, "loginTitle")->isVisible());
        EXPECT_FALSE(named(s.page, "formError")->isVisible());
        shoot(s, "add-login", width);
        findNamed(s.page, "usernameField")->setProperty("text", "ann");
        findNamed(s.page, "passwordField")->setProperty("text", "nope");
        QMetaObject::invokeMethod(s.page, "connectNow");
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
        EXPECT_TRUE(named(s.page, "formError")->isVisible());
        shoot(s, "add-error", width);
        findNamed(s.page, "passwordField")->setProperty("text", "pw");
        QMetaObject::invokeMethod(s.page, "connectNow");
        ASSERT_TRUE(waitUntil([&] { return form->found(); }));
        EXPECT_TRUE(named(s.page, "foundView")->isVisible());
        // The name asked for is the one the shelf shows, not the server's own.
        EXPECT_EQ(findNamed(s.page, "nameField")->property("label").toString(), QStringLiteral("Name on your shelf"));
        shoot(s, "add-found", width);
    }
    // Edit mode: no Calibre card.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // An id that belongs to no server still puts the form into edit mode: the Calibre card goes
    // and the login fields are shown from the start.
    Shown s = show(engine, "AddServerScreen", {{"editId", "unknown"}}, 800);
    EXPECT_FALSE(named(s.page, "calibreCard")->isVisible());
    EXPECT_TRUE(named(s.page, "loginTitle")->isVisible());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Opened as the router opens it (the arguments handed over after the page is made): signing in to a linked
// server again fills its address and user name and leaves the keyboard alone; adding one gives the address the
// keyboard.
TEST_F(ServerScreenShots, SigningInAgainDoesNotTakeTheKeyboard)
{
    linkServer("s1", "Attic", "opds");
    // The same screen, opened both ways, has to decide about the keyboard from arguments that
    // arrive after it was made.
    for (const bool edit : {true, false}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QVariantMap args = edit ? QVariantMap{{"editId", "s1"}} : QVariantMap{};
        Shown s = show(engine, "AddServerScreen", args, 800, true);
        ASSERT_TRUE(s.page);
        auto *address = findNamed(s.page, "addressField")->property("input").value<QQuickItem *>();
        ASSERT_TRUE(address);
        if (edit) {
            // Time for a late request for focus to take effect, so that its absence means
            // something.
            QTest::qWait(200);
            EXPECT_EQ(address->property("text").toString(), origin() + "opds");
            EXPECT_FALSE(address->hasActiveFocus());
            EXPECT_FALSE(named(s.page, "calibreCard")->isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return address->hasActiveFocus(); }, kPatienceMs));
        }
    }
}

TEST_F(ServerScreenShots, TheCalibreGuide)
{
    MessageCollector messages;
    for (const int width : kWidths) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "CalibreGuideScreen", {}, width);
        ASSERT_TRUE(s.page);
        const QList<QQuickItem *> steps = findAllNamed(s.page, "stepText");
        ASSERT_EQ(steps.size(), 3);
        // The steps are rich text; the weight in the first one shows that its emphasis was turned
        // into markup and not printed as plain characters.
        EXPECT_TRUE(steps[0]->property("text").toString().contains("font-weight:600"));
        shoot(s, "guide", width);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Two kinds of page from one server: the root lists folders as rows, the other feed shows books in
// a grid, and a book's sheet is opened over it.
TEST_F(ServerScreenShots, BrowseFoldersGridAndEntrySheet)
{
    MessageCollector messages;
    m_feeds.insert("/root", atomFeed("Home library", {folder("f1", "Fiction", origin() + "grid"),
                                                      folder("f2", "Comics", origin() + "grid"),
                                                      folder("f3", "Recently added", origin() + "grid")},
                                     {}, origin() + "search.xml"));
    // Eight books, of which those at positions 1, 4 and 7 are PDFs (i % 3 == 1) and the rest
    // EPUBs, so the pictures show both labels.
    QStringList tiles;
    const QStringList titles{"The Long Road", "Salt and Iron", "A Winter in the Hills", "Night Trains", "The Glass Orchard",
                             "Quiet Rivers", "Harbour Lights", "The Ninth Key"};
    for (int i = 0; i < titles.size(); ++i)
        tiles << book(QString::number(i), titles[i], origin() + QStringLiteral("get/%1.epub").arg(i + 1),
                      i % 3 == 1 ? "application/pdf" : "application/epub+zip");
    m_feeds.insert("/grid", atomFeed("Fiction", tiles));
    linkServer("s1", "Home", "root");
    for (const int width : kWidths) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        {
            Shown s = show(engine, "ServerBrowseScreen", {{"serverId", "s1"}}, width);
            auto *browse = qobject_cast<ServerBrowseModel *>(findNamed(s.page, "browseModel"));
            // The page starts the load by itself; the test merely waits for it.
            ASSERT_TRUE(waitUntil([&] { return browse->feedLoaded(); }));
            EXPECT_TRUE(named(s.page, "folderList")->isVisible());
            // The further-page indicator under the list is an 18-wide ring (the control style pads its own
            // indicator inward, which drew it 12 wide).
            QQuickItem *more = named(s.page, "moreSpinner");
            ASSERT_TRUE(more);
            // The ring is the indicator's content item, so its own size is measured and not that
            // of the control around it.
            auto *ring = more->property("contentItem").value<QQuickItem *>();
            ASSERT_TRUE(ring);
            EXPECT_EQ(ring->width(), 18);
            EXPECT_EQ(ring->height(), 18);
            // Each folder row leads with the folder's outlined face.
            ASSERT_TRUE(waitUntil([&] { return named(s.page, "folderRowIcon") != nullptr; }));
            EXPECT_TRUE(named(s.page, "folderRowIcon")->property("drawnOutlined").toBool());
            QTest::qWait(50);
            shoot(s, "browse-folders", width);
        }
        Shown s = show(engine, "ServerBrowseScreen", {{"serverId", "s1"}, {"feed", QUrl(origin() + "grid")}, {"title", "Fiction"}},
                       width);
        auto *browse = qobject_cast<ServerBrowseModel *>(findNamed(s.page, "browseModel"));
        ASSERT_TRUE(waitUntil([&] { return browse->feedLoaded(); }));
        EXPECT_TRUE(named(s.page, "entryGrid")->isVisible());
        QTest::qWait(50);
        shoot(s, "browse-grid", width);
        browse->activate(0);
        QTest::qWait(200);
        // The sheet is a popup, shown in the window's overlay and not below the page, so the
        // search starts from the topmost item.
        QQuickItem *top = s.window->contentItem();
        while (top->parentItem())
            top = top->parentItem();
        EXPECT_TRUE(findNamed(top, "entrySheet"));
        shoot(s, "browse-sheet", width);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// A grid of books whose feed has a further page asks for it once the first page is bound to the view, and the
// ask comes a turn later: made while the view's model was being bound, it changed the state the view's
// visibility is worked out from, a binding loop (which the test support fails).
// The page of a server no longer linked (a link kept from before it was removed) says it could not load, and its
// ring does not turn on for a load that was never started: the window then draws nothing more.
TEST_F(ServerScreenShots, AServerNoLongerLinkedSaysSoAndStandsStill)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // No server was saved under this id, so the page opens without a record to load from.
    Shown s = show(engine, "ServerBrowseScreen", {{"serverId", "gone"}}, 900);
    auto *browse = qobject_cast<ServerBrowseModel *>(findNamed(s.page, "browseModel"));
    ASSERT_TRUE(browse);
    ASSERT_TRUE(waitUntil([&] { return !browse->error().isEmpty(); }));
    QQuickItem *error = named(s.page, "errorText");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(browse->loading());
    int frames = 0;
    // With the window as the receiver the counter runs on the window's thread, even where frames
    // are swapped on a rendering thread, and the connection ends with the window.
    QObject::connect(s.window, &QQuickWindow::frameSwapped, s.window, [&frames] { ++frames; });
    QTest::qWait(1500); // the page's entrance and the error's first frames
    const int settled = frames;
    QTest::qWait(1000);
    // A ring still turning would draw many frames in a second; one is allowed for a late repaint.
    EXPECT_LE(frames - settled, 1);
}

TEST_F(ServerScreenShots, AGridWithAFurtherPageLoadsItWithoutABindingLoop)
{
    QStringList first, second;
    for (int i = 0; i < 4; ++i) {
        first << book(QString::number(i), QStringLiteral("First %1").arg(i), origin() + QStringLiteral("get/%1.epub").arg(i));
        // Ids go on from 10 so that no entry of the second page shares one with the first.
        second << book(QString::number(10 + i), QStringLiteral("Second %1").arg(i), origin() + QStringLiteral("get/1%1.epub").arg(i));
    }
    m_feeds.insert("/paged", atomFeed("Fiction", first, origin() + "paged2"));
    m_feeds.insert("/paged2", atomFeed("Fiction", second));
    linkServer("s1", "Home", "root");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The feed is given in the arguments, so the server's own address, which is not served here,
    // is not needed.
    Shown s = show(engine, "ServerBrowseScreen", {{"serverId", "s1"}, {"feed", QUrl(origin() + "paged")}, {"title", "Fiction"}},
                   1000);
    auto *browse = qobject_cast<ServerBrowseModel *>(findNamed(s.page, "browseModel"));
    // The test does not ask for the second page: eight entries, four from each, show that the page
    // did so itself.
    ASSERT_TRUE(waitUntil([&] { return browse->count() == 8 && !browse->loading(); }));
    EXPECT_TRUE(named(s.page, "entryGrid")->isVisible());
    // The view may report more than once that it needs entries, but the further page must be
    // fetched a single time.
    EXPECT_EQ(m_paths.count("/paged2"), 1);
}

// Every button of these pages and their dialogs reads as the catalogue writes it ("Retry", "Sign in again",
// "Cancel"), not in the control style's capitals.
TEST_F(ServerScreenShots, ButtonsAndDialogsReadAsTheCatalogueWritesThem)
{
    MessageCollector messages;
    // Picks buttons by the name of their base class, which Qt does not offer in its public
    // headers. Buttons without text, such as bare icons, are left out, as they have no letters to
    // check.
    const auto buttonsOf = [](QObject *root) {
        QList<QObject *> out;
        for (QObject *child : root->findChildren<QObject *>())
            if (child->inherits("QQuickAbstractButton") && !child->property("text").toString().isEmpty())
                out << child;
        return out;
    };
    const auto capitalsOf = [](QObject *button) { return button->property("font").value<QFont>().capitalization(); };
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    linkServer("s1", "Home", "p1");
    {
        Shown s = show(engine, "LibraryServersScreen", {}, 800);
        ASSERT_TRUE(s.page);
        const QVariantMap home{{"id", "s1"}, {"name", "Home"}};
        // Both dialogs are opened through the page's own functions, with the same map of id and
        // name that a card would hand over.
        for (const auto &[open, dialogName] : {std::pair{"openRename", "renameDialog"}, std::pair{"openRemove", "removeDialog"}}) {
            QMetaObject::invokeMethod(s.page, open, Q_ARG(QVariant, home));
            QObject *dialog = findNamed(s.page, dialogName);
            ASSERT_TRUE(dialog) << dialogName;
            // The buttons are read once the dialog has fully opened.
            ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); })) << dialogName;
            const QList<QObject *> buttons = buttonsOf(dialog);
            EXPECT_EQ(buttons.size(), 2) << dialogName;
            for (QObject *button : buttons)
                EXPECT_EQ(capitalsOf(button), QFont::MixedCase) << dialogName << " " << button->property("text").toString().toStdString();
            if (QStringLiteral("renameDialog") == QLatin1String(dialogName)) {
                auto *field = qobject_cast<QQuickItem *>(findNamed(s.page, "renameField"));
                ASSERT_TRUE(field);
                EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the rename field is a filled field";
            }
            QMetaObject::invokeMethod(dialog, "close");
            // The first dialog must be gone before the next one opens.
            ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        }
    }
    // Switched on here so that the browse page is refused at once and ends in the "auth" state,
    // the one that offers signing in again.
    m_login = true;
    Shown s = show(engine, "ServerBrowseScreen", {{"serverId", "s1"}}, 800);
    auto *browse = qobject_cast<ServerBrowseModel *>(findNamed(s.page, "browseModel"));
    ASSERT_TRUE(waitUntil([&] { return browse->error() == "auth"; }));
    // "moreRetry" belongs to the footer of a later page and is checked by its font alone; it need
    // not be visible for that.
    for (const char *name : {"errorRetry", "signInAgain", "moreRetry"}) {
        QObject *button = findNamed(s.page, name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(capitalsOf(button), QFont::MixedCase) << name;
    }
    EXPECT_TRUE(named(s.page, "signInAgain")->isVisible());
    // The first page's Retry is outlined (a thin accent line on no fill), not a filled button.
    auto *outline = named(s.page, "errorRetry")->property("background").value<QQuickItem *>();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->objectName(), QStringLiteral("outline"));
    // The border is a grouped property, handed out as an object of its own, so its width is read
    // in a second step.
    EXPECT_GE(outline->property("border").value<QObject *>()->property("width").toReal(), 1.0);
    EXPECT_EQ(outline->property("color").value<QColor>().alpha(), 0);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Runs the transfer screen through its whole life at each width: no network, a failed start,
// running, uploads of each outcome, stopped by minimising, and started again.
TEST_F(ServerScreenShots, TheTransferFromABrowser)
{
    MessageCollector messages;
    EpubFixture other;
    other.title = QStringLiteral("Second Book");
    other.docs = {{QStringLiteral("c1"), QStringLiteral("c1.xhtml"), QStringLiteral("<p>More.</p>")}};
    const QByteArray second = other.build();
    // Sends one file and returns when the server has answered, so the uploads are listed in the
    // order of the calls.
    const auto put = [](const QUrl &address, const QByteArray &name, const QByteArray &body) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        EXPECT_TRUE(socket.waitForConnected(kPatienceMs));
        socket.write("PUT " + address.path().toUtf8() + "/upload?id=" + name + "&name=" + name + " HTTP/1.1\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 0; }));
    };
    for (const int width : kWidths) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "WifiTransferScreen", {}, width);
        auto *model = qobject_cast<WifiTransferModel *>(findNamed(s.page, "transferModel"));
        ASSERT_TRUE(model);
        std::optional<QHostAddress> host;
        // The chooser looks at `host` each time it is asked, so changing the variable and calling
        // `start` again is enough to move the model from one phase to the next.
        model->setAddressChooser([&host] { return host; });
        ASSERT_TRUE(waitUntil([&] { return model->phase() == "noWifi"; }));
        shoot(s, "wifi-nowifi", width);
        host = QHostAddress("10.255.255.254");  // not this machine's: the bind fails
        model->start();
        EXPECT_EQ(model->phase(), "failed");
        host = QHostAddress::LocalHost;
        model->start();
        ASSERT_EQ(model->phase(), "running");
        EXPECT_EQ(model->hostPort() + model->pinPath(), model->fullAddress().mid(7));
        QTest::qWait(50);
        shoot(s, "wifi-running", width);
        // The QR code holds the address with its scheme; the copied text has none.
        QMetaObject::invokeMethod(named(s.page, "qrButton"), "clicked");
        auto *qr = qobject_cast<RemoteQrCode *>(named(s.page, "qrCode"));
        ASSERT_TRUE(qr);
        EXPECT_TRUE(qr->isVisible());
        EXPECT_EQ(qr->data(), model->fullAddress());
        EXPECT_TRUE(qr->data().startsWith("http://127.0.0.1:"));
        model->copyAddress();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), model->fullAddress().mid(7));
        QTest::qWait(50);
        shoot(s, "wifi-running-qr", width);
        // A second click hides the code again, so the pictures that follow show the plain page.
        QMetaObject::invokeMethod(named(s.page, "qrButton"), "clicked");

        const QUrl address(model->fullAddress());
        // The same bytes under two names: the first becomes a book, the second is recognised as a
        // duplicate by its content.
        put(address, "first.epub", m_epub);
        put(address, "again.epub", m_epub);
        // Bytes of no format at all (a line of text would be read as a text book).
        put(address, "notes.xyz", QByteArray("\x00\x01\x02\x03 no book\xff", 13));
        put(address, "second.epub", second);
        // first.epub, again.epub and second.epub make 3, as a duplicate counts as being on the
        // shelf; notes.xyz is the 1 skipped.
        ASSERT_TRUE(waitUntil([&] { return model->counts().contains("3 ON YOUR SHELF") && model->counts().contains("1 SKIPPED"); }))
            << model->counts().toStdString();
        // One still arriving: 600,000 of 2,000,000 bytes.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        ASSERT_TRUE(slow.waitForConnected(kPatienceMs));
        // The promised length is more than what is sent, so the upload stays open at no more than
        // 30 % until the socket is closed.
        slow.write("PUT " + address.path().toUtf8() + "/upload?id=slow&name=Big%20Atlas.pdf HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n"
                   + QByteArray(600000, 'p'));
        // Waits past 0 %, so the picture shows a bar that has moved.
        ASSERT_TRUE(waitUntil([&] {
            const QString text = model->uploads().value(0).toMap().value("statusText").toString();
            return text.startsWith("RECEIVING · ") && text != "RECEIVING · 0%";
        }));
        // The newest upload comes first: the atlas at 0, then second.epub, notes.xyz, again.epub,
        // and first.epub at 4.
        const QVariantList rows = model->uploads();
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[1].toMap().value("status"), "done");
        EXPECT_EQ(rows[2].toMap().value("status"), "skipped");
        EXPECT_EQ(rows[2].toMap().value("tone"), "bad");
        EXPECT_EQ(rows[3].toMap().value("status"), "duplicate");
        EXPECT_EQ(rows[3].toMap().value("bookKey"), rows[4].toMap().value("bookKey"));
        EXPECT_EQ(model->counts(), "3 ON YOUR SHELF · 1 ON THE WAY · 1 SKIPPED");
        QSignalSpy pushed(model, &WifiTransferModel::pushRequested);
        model->activate(3);  // the duplicate opens the book already there
        ASSERT_EQ(pushed.count(), 1);
        EXPECT_EQ(pushed.first().first().toString(), "/books/" + rows[4].toMap().value("bookKey").toString());
        QTest::qWait(50);
        shoot(s, "wifi-uploads", width);

        // Minimised: the server stops, the list stays; starting again moves the address.
        s.window->showMinimized();
        // Minimising alone has to stop the server, although an upload is still open.
        ASSERT_TRUE(waitUntil([&] { return model->phase() == "stopped"; }));
        s.window->showNormal();
        slow.abort();
        QTest::qWait(100);
        settleUntil([&] { return model->uploads().size() == 5; });
        // The upload that was cut off keeps its row, so all five are still listed.
        EXPECT_EQ(model->uploads().size(), 5);
        EXPECT_TRUE(named(s.page, "uploadList")->isVisible());
        shoot(s, "wifi-stopped", width);
        // Kept to show that a new start gives a new address, so one noted earlier no longer leads
        // to the transfer.
        const QString before = model->fullAddress();
        model->start();
        EXPECT_EQ(model->phase(), "running");
        EXPECT_NE(model->fullAddress(), before);
        // Four complete uploads leave two books: the duplicate added no row and the unreadable
        // file made none. Without emptying the tables below, first.epub would count as a duplicate
        // at the next width.
        ASSERT_TRUE(waitUntil([&] { return bookRows().size() == 2; }));
        for (const UserBookLocal &row : bookRows())
            EXPECT_EQ(row.origin, QStringLiteral("wifi"));
        // The next width starts from an empty shelf.
        for (const UserBookLocal &row : bookRows())
            for (const char *table : {"book_sections", "user_books"})
                ASSERT_TRUE(awaitTask(db().execute(QStringLiteral("DELETE FROM %1 WHERE book_key = ?").arg(QLatin1String(table)),
                                                   {row.bookKey}))
                                .ok());
    }
    // Uploads pass through this folder on their way in; neither the imported files nor the one cut
    // off may leave anything behind.
    EXPECT_TRUE(QDir(QDir(AppPaths::documentsPath()).filePath("wifi_transfer")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

}  // namespace

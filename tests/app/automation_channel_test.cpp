#include "app/startup/automation_channel.h"
#include "core/router/app_router.h"

#include "support/inline_window.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Points the channel's variable at a path for the lifetime of the object.
struct SocketVariable {
    explicit SocketVariable(const QString &path) { qputenv("VELMORA_AUTOMATION_SOCKET", QFile::encodeName(path)); }
    ~SocketVariable() { qunsetenv("VELMORA_AUTOMATION_SOCKET"); }
};

// A socket file as a run that was killed leaves it: bound, then closed without being removed.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
}

QString ask(const QString &path, const QByteArray &line)
{
    QLocalSocket client;
    client.connectToServer(path);
    if (!waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }))
        return QStringLiteral("not connected");
    client.write(line + '\n');
    if (!waitUntil([&] { return client.canReadLine(); }))
        return QStringLiteral("no answer");
    return QString::fromUtf8(client.readLine()).trimmed();
}

} // namespace

// A path that is taken is refused and left exactly as it was: a file the variable names by mistake, a folder,
// a socket another program listens on.
TEST(AutomationChannel, RefusesAPathThatIsTakenAndLeavesItAlone)
{
    QTemporaryDir dir;
    QObject owner;

    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a page of notes");
    }
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    const QString live = dir.filePath(QStringLiteral("live.sock"));
    QLocalServer other;
    ASSERT_TRUE(other.listen(live));

    for (const QString &path : {file, folder, live}) {
        SocketVariable variable(path);
        EXPECT_EQ(AutomationChannel::startIfAsked(nullptr, &owner), nullptr) << path.toStdString();
    }
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("a page of notes"));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/inside")).exists());
    QLocalSocket client;
    client.connectToServer(live);
    EXPECT_TRUE(waitUntil([&] { return other.hasPendingConnections(); }))
        << "the other program's socket still takes connections";
}

// A socket left behind by a run that ended is replaced, and so is nothing at all: the channel answers there.
TEST(AutomationChannel, ListensOnAFreePathOrAStaleSocket)
{
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral("stale.sock"));
    leaveStaleSocket(stale);
    ASSERT_TRUE(QFile::exists(stale));
    for (const QString &path : {stale, dir.filePath(QStringLiteral("fresh.sock"))}) {
        QObject owner;
        SocketVariable variable(path);
        ASSERT_NE(AutomationChannel::startIfAsked(nullptr, &owner), nullptr) << path.toStdString();
        EXPECT_EQ(ask(path, "ping"), QStringLiteral("ok")) << path.toStdString();
        EXPECT_EQ(ask(path, "fly"), QStringLiteral("error unknown command"));
    }
}

// A command whose argument it cannot use answers an error line and the program keeps answering: "book-key" given
// a title or a folder where a book file belongs, and then the key of a real file.
TEST(AutomationChannel, ACommandThatCannotUseItsArgumentAnswersAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("channel.sock"));
    QObject owner;
    SocketVariable variable(path);
    ASSERT_NE(AutomationChannel::startIfAsked(nullptr, &owner), nullptr);
    for (const QByteArray &line : {QByteArray("book-key The Lantern Keeper"), "book-key " + QFile::encodeName(dir.path())}) {
        EXPECT_TRUE(ask(path, line).startsWith(QStringLiteral("error cannot open "))) << line.constData();
        EXPECT_EQ(ask(path, "ping"), QStringLiteral("ok")) << "still answering after " << line.constData();
    }
    const QString book = dir.filePath(QStringLiteral("book.epub"));
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK a book's first bytes");
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ok local-[0-9a-f]{32}$"))
                    .match(ask(path, "book-key " + QFile::encodeName(book)))
                    .hasMatch());
}

// "items" lists what a pointer can act on and the window shows: buttons (once, not their insides), editors,
// what scrolls, mouse areas and tap handlers, each with its box on the screen, clipped to what its clipping
// ancestor shows; nothing hidden, transparent, disabled, read-only or entirely clipped away.
TEST(AutomationChannel, ItemsListsWhatCanBeClickedWhereItIsShown)
{
    InlineWindow shown = InlineWindow::show(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            x: 40; y: 30
            Button { objectName: "open"; text: "Open"; x: 10; y: 10; width: 100; height: 40 }
            Button { objectName: "hidden"; visible: false; x: 10; y: 60; width: 100; height: 40 }
            Button { objectName: "clear"; opacity: 0; x: 10; y: 60; width: 100; height: 40 }
            Button { objectName: "off"; enabled: false; x: 10; y: 60; width: 100; height: 40 }
            TextInput { objectName: "field"; x: 120; y: 10; width: 80; height: 20 }
            TextInput { objectName: "fixed"; readOnly: true; x: 120; y: 40; width: 80; height: 20 }
            Item {
                x: 0; y: 120; width: 150; height: 50; clip: true
                MouseArea { objectName: "half"; x: 100; width: 100; height: 50 }
                MouseArea { objectName: "away"; x: 200; width: 100; height: 50 }
            }
            Rectangle { objectName: "tap"; x: 10; y: 200; width: 30; height: 30; TapHandler {} }
            Rectangle { objectName: "still"; x: 50; y: 200; width: 30; height: 30 }
            Flickable { objectName: "list"; x: 220; y: 10; width: 60; height: 100; contentHeight: 400 }
            Item { objectName: "card"; x: 90; y: 200; width: 40; height: 40
                Item { width: 40; height: 40; MouseArea { anchors.fill: parent } } }
        })",
                                            300, 260);
    ASSERT_TRUE(shown.window);
    const QPoint origin = shown.window->mapToGlobal(QPoint(0, 0));
    const QJsonObject answer = QJsonDocument::fromJson(AutomationChannel::interactiveItems(shown.window)).object();

    const QJsonObject window = answer.value(QStringLiteral("window")).toObject();
    EXPECT_EQ(window.value(QStringLiteral("id")).toString(), QString::number(shown.window->winId()));
    EXPECT_EQ(window.value(QStringLiteral("x")).toInt(), origin.x());
    EXPECT_EQ(window.value(QStringLiteral("w")).toInt(), 300);
    EXPECT_EQ(window.value(QStringLiteral("h")).toInt(), 260);

    QMap<QString, QJsonObject> byName;
    const QJsonArray items = answer.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject o = item.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) {
            // An unnamed item is known by the nearest named item above it: the card a mouse area fills.
            if (o.value(QStringLiteral("in")).toString() == QLatin1String("card"))
                byName.insert(QStringLiteral("in card"), o);
            continue;
        }
        EXPECT_FALSE(byName.contains(name)) << "listed once: " << name.toStdString();
        byName.insert(name, o);
    }
    EXPECT_EQ(byName.keys(), (QStringList{"field", "half", "in card", "list", "open", "tap"}));
    const auto box = [&](const QString &name) {
        const QJsonObject o = byName.value(name);
        return QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                     o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt());
    };
    EXPECT_EQ(box(QStringLiteral("open")), QRect(origin + QPoint(10, 10), QSize(100, 40)));
    EXPECT_EQ(box(QStringLiteral("half")), QRect(origin + QPoint(100, 120), QSize(50, 50)));
    EXPECT_EQ(box(QStringLiteral("tap")), QRect(origin + QPoint(10, 200), QSize(30, 30)));
    EXPECT_EQ(box(QStringLiteral("in card")), QRect(origin + QPoint(90, 200), QSize(40, 40)));
    EXPECT_EQ(byName.value(QStringLiteral("open")).value(QStringLiteral("kind")).toString(), QStringLiteral("button"));
    EXPECT_EQ(byName.value(QStringLiteral("open")).value(QStringLiteral("text")).toString(), QStringLiteral("Open"));
    EXPECT_EQ(byName.value(QStringLiteral("field")).value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    EXPECT_EQ(byName.value(QStringLiteral("list")).value(QStringLiteral("kind")).toString(), QStringLiteral("flick"));
    EXPECT_EQ(byName.value(QStringLiteral("tap")).value(QStringLiteral("kind")).toString(), QStringLiteral("area"));
}

// "where" names the open popups of every shown window (sheets, dialogs, menus), by type and object name, and
// no closed one, beside the router's page on top: what the exerciser's summary counts.
TEST(AutomationChannel, WhereNamesTheOpenPopupsAndTheRoutersPage)
{
    InlineWindow shown = InlineWindow::show(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            Item {
                Popup { objectName: "openSheet"; visible: true; width: 50; height: 50 }
                Popup { objectName: "closedSheet"; width: 50; height: 50 }
            }
            Menu { objectName: "openMenu"; visible: true; MenuItem { text: "One" } }
        })",
                                            300, 260);
    ASSERT_TRUE(shown.window);
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject answer = QJsonDocument::fromJson(AutomationChannel::whereNow(shown.window)).object();
        return answer.value(QStringLiteral("sheets")).toArray().size() == 2;
    }));
    const QJsonObject answer = QJsonDocument::fromJson(AutomationChannel::whereNow(shown.window)).object();
    QStringList sheets;
    for (const QJsonValue &sheet : answer.value(QStringLiteral("sheets")).toArray())
        sheets << sheet.toString();
    sheets.sort();
    EXPECT_EQ(sheets, (QStringList{"Menu:openMenu", "Popup:openSheet"}));
    EXPECT_EQ(answer.value(QStringLiteral("location")).toString(), AppRouter::instance().location());
    EXPECT_TRUE(answer.contains(QStringLiteral("screen")));
}

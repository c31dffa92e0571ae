/*
 * Checks that server records survive a round trip through a preferences list while their passwords
 * stay in a separate secret store. The fixture gives each test a fresh preferences file and an
 * in-memory secret store, both shared with the store under test. That lets a test plant raw list
 * text through the preferences, or look for a password behind the store's back. Saves, removals
 * and credential lookups are tasks, so each is awaited before the next step reads its effect.
 */
#include "features/book_servers/data/library_server_store.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    // Members are built in this order: the file needs the directory, and the store needs both
    // backends.
    PreferenceStore prefs{dir.filePath(QStringLiteral("p.ini"))};
    SecureStore secrets{SecureStore::Backend::Memory};
    LibraryServerStore store{prefs, secrets};

    static LibraryServer server(const QString &id, const QString &name = QStringLiteral("N"))
    {
        return {id, name, QUrl(QStringLiteral("http://nas/opds")), QStringLiteral("calibre"), QStringLiteral("ann")};
    }
    QStringList ids() const
    {
        QStringList out;
        for (const LibraryServer &s : store.load())
            out << s.id + u'=' + s.name;
        return out;
    }
};

TEST_F(StoreFixture, DamagedRecordsDropOnlyThemselves)
{
    // Three of the five entries go: "a" has a file address, the second has no id, and "text" is no
    // object. The other two keep their order.
    prefs.setString(LibraryServerStore::kListKey, QStringLiteral(R"([
        {"id": "a", "feedUrl": "file:///books"},
        {"feedUrl": "http://nas/opds"},
        {"id": 7, "feedUrl": "http://nas:8080/opds"},
        "text",
        {"id": "c", "feedUrl": "http://k/opds", "name": "Komga", "kind": "komga", "username": "u"}
    ])"));
    const QList<LibraryServer> list = store.load();
    ASSERT_EQ(list.size(), 2);
    // The numeric id 7 is read as text, the missing name becomes the feed's host without its port,
    // and the missing kind becomes "opds".
    EXPECT_EQ(list[0].id, QStringLiteral("7"));
    EXPECT_EQ(list[0].name, QStringLiteral("nas"));
    EXPECT_EQ(list[0].kind, QStringLiteral("opds"));
    EXPECT_FALSE(list[0].username);
    EXPECT_EQ(list[1].username, QStringLiteral("u"));

    // Text that does not parse and valid JSON that is not an array both load as an empty list.
    for (const char *bad : {"not json", "{\"id\":1}"}) {
        prefs.setString(LibraryServerStore::kListKey, QString::fromUtf8(bad));
        EXPECT_TRUE(store.load().isEmpty()) << bad;
    }
}

TEST_F(StoreFixture, SavingReplacesMovesLastAndKeepsPasswordsApart)
{
    ASSERT_TRUE(awaitTask(store.save(server(QStringLiteral("a")), QStringLiteral("pw-a"))).ok());
    ASSERT_TRUE(awaitTask(store.save(server(QStringLiteral("b")))).ok());
    ASSERT_TRUE(awaitTask(store.save(server(QStringLiteral("a"), QStringLiteral("Renamed")))).ok());
    // Saving a, b, then a again leaves two records: the second save drops the old "a" and appends
    // the new one.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("b=N"), QStringLiteral("a=Renamed")}));
    EXPECT_FALSE(prefs.getString(LibraryServerStore::kListKey)->contains(QStringLiteral("pw-a")));
    // The members in the record's order.
    EXPECT_TRUE(prefs.getString(LibraryServerStore::kListKey)
                    ->startsWith(QStringLiteral(R"([{"id":"b","name":"N","feedUrl":"http://nas/opds","kind":"calibre","username":"ann"})")));

    // No password keeps the stored one; an empty one replaces it.
    auto creds = awaitTask(store.credentialsFor(server(QStringLiteral("a"))));
    // A lookup can succeed and still hold no credentials, so both levels are checked before the
    // password is read.
    ASSERT_TRUE(creds.ok() && creds.value->has_value());
    EXPECT_EQ((*creds.value)->password, QStringLiteral("pw-a"));
    ASSERT_TRUE(awaitTask(store.save(server(QStringLiteral("a")), QString())).ok());
    EXPECT_EQ((*awaitTask(store.credentialsFor(server(QStringLiteral("a")))).value)->password, QString());
    // None stored: an empty password; no user name: no credentials at all.
    EXPECT_EQ((*awaitTask(store.credentialsFor(server(QStringLiteral("b")))).value)->password, QString());
    LibraryServer anonymous = server(QStringLiteral("a"));
    anonymous.username = QString();
    EXPECT_FALSE(awaitTask(store.credentialsFor(anonymous)).value->has_value());

    ASSERT_TRUE(awaitTask(store.remove(QStringLiteral("a"))).ok());
    // Removing an unknown id succeeds and leaves the list alone.
    ASSERT_TRUE(awaitTask(store.remove(QStringLiteral("missing"))).ok());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("b=N")}));
    // Read from the secret store directly, because credentialsFor gives an empty password when
    // none is stored and could not show the deletion.
    EXPECT_FALSE(awaitTask(secrets.read(LibraryServerStore::passwordKey(QStringLiteral("a")))).value->has_value());
}

}  // namespace

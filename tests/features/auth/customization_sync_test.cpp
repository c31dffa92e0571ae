// Shelf customisations through the sync: merging what two devices made, which stamp wins, what a push sends,
// and that quick edits make one push.

#include "sync_fixture.h"
#include "features/auth/data/customization_sync.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/presentation/customization_push_scheduler.h"

namespace {

// Builds one category entry in the form a sync answer carries. The stamp is the text from wire(),
// not the value from secs() that the rows hold, and deleted stays false unless a test wants a
// removal.
QJsonObject category(const QString &uuid, const QString &name, const QString &stamp, bool deleted = false)
{
    return QJsonObject{{"uuid", uuid}, {"name", name}, {"client_updated_at", stamp}, {"deleted", deleted}};
}

} // namespace

// The helpers insert rows straight into the tables, so a test fixes the stamps itself. A null
// synced_at is a unit still to be sent; one equal to client_updated_at is acknowledged.
class CustomizationTest : public SyncTest
{
protected:
    void addCategory(const QString &uuid, const QString &name, const SqlValue &stamp, const SqlValue &synced)
    {
        exec("INSERT INTO library_categories (uuid, name, color, position, is_hidden, created_at, client_updated_at, synced_at) "
             "VALUES (?, ?, '', 0, 0, 0, ?, ?)", {uuid, name, stamp, synced});
    }
    // synced_at is left out of the insert, so the membership starts as pending. Giving the last
    // argument makes the row a tombstone: the pair stays stored but counts as removed.
    void addMembership(const QString &novel, const QString &uuid, const SqlValue &stamp, const SqlValue &deleted = sqlNull())
    {
        exec("INSERT INTO novel_categories (novel_key, category_uuid, created_at, client_updated_at, deleted_at) VALUES (?, ?, 0, ?, ?)",
             {novel, uuid, stamp, deleted});
    }
    void apply(const QJsonObject &answer) { runTask(sync->applySyncResponse(answer)); }
};

// Names match trimmed and without regard to case, so " Fantasy " meets "fantasy". Only the
// never-synced row is merged away: "Mystery" matches a pulled name too, but it is acknowledged, so
// it and pulled-2 both stay.
TEST_F(CustomizationTest, ANeverSyncedCategoryOfThePulledNameGivesItsNovelsToThePulledOne)
{
    runTask(database->execute("INSERT OR IGNORE INTO reader_prefs (id) VALUES (1)"));
    exec("UPDATE reader_prefs SET library_default_category = 'local-1'");
    addCategory("local-1", " Fantasy ", secs(-50), sqlNull());
    addCategory("acked", "Mystery", secs(-50), secs(-50));
    addMembership("only-mine", "local-1", secs(-50));
    addMembership("both", "local-1", secs(-50));
    // A tombstone for the very pair that moving "both" out of local-1 leads to. The merge must
    // revive it, or the novel would end up outside the category it was in.
    addMembership("both", "pulled-1", secs(-40), secs(-40));
    apply(QJsonObject{{"categories", QJsonArray{category("pulled-1", "fantasy", wire(0)), category("pulled-2", "mystery", wire(0))}}});
    EXPECT_EQ(value("SELECT group_concat(uuid || ':' || name, ',') FROM (SELECT * FROM library_categories ORDER BY uuid)"),
              "acked:Mystery,pulled-1:fantasy,pulled-2:mystery");
    // Moved and pending; the pulled category's tombstone for the shared novel is revived and pending too.
    EXPECT_EQ(value("SELECT group_concat(novel_key || ':' || category_uuid || ':' || IFNULL(synced_at, 'pending') || ':' || "
                    "IFNULL(deleted_at, 'live'), ',') FROM (SELECT * FROM novel_categories ORDER BY novel_key)"),
              "both:pulled-1:pending:live,only-mine:pulled-1:pending:live");
    // The revived row bears second 0 instead of the tombstone's -40, which makes it newer than the
    // removal it undoes.
    EXPECT_EQ(value("SELECT client_updated_at - ? FROM novel_categories WHERE novel_key = 'both'", {secs(0)}), "0");
    // The default category is stored by uuid, so it has to follow the merge; otherwise it would
    // still point at local-1, which has no row any more.
    EXPECT_EQ(value("SELECT library_default_category FROM reader_prefs"), "pulled-1");
}

// Against pulled second 0, "c" (0) is overwritten, "d" (1) keeps its name and stays pending, and
// "gone" (-5) loses its row. A deletion of a uuid that is not stored adds nothing.
TEST_F(CustomizationTest, TheIncomingUnitWinsOnTheSameSecondAndLosesToANewerLocalOne)
{
    addCategory("c", "Mine", secs(0), sqlNull());
    addCategory("d", "Mine too", secs(1), sqlNull());
    addCategory("gone", "Old", secs(-5), secs(-5));
    apply(QJsonObject{{"categories", QJsonArray{category("c", "Theirs", wire(0)), category("d", "Theirs", wire(0)),
                                                category("gone", "", wire(0), true), category("never-here", "x", wire(0), true)}}});
    EXPECT_EQ(value("SELECT group_concat(uuid || ':' || name || ':' || IFNULL(synced_at - client_updated_at, 'pending'), ',') "
                    "FROM (SELECT * FROM library_categories ORDER BY uuid)"),
              "c:Theirs:0,d:Mine too:pending");
}

// An override entry is the full state of its unit, not a patch: a field it leaves out is cleared.
// The stored author "Me" goes because the entry names none.
TEST_F(CustomizationTest, PulledOverridesReplaceTheWholeUnitAndACompletedStatusCatchesUpOnce)
{
    addNovel("n", 10);
    exec("UPDATE novels SET custom_title = 'Old', custom_author = 'Me', shelf_position = 4.0 WHERE novel_key = 'n'");
    // Pulled values are tidied on the way in: the title loses its spaces, and of the three tags
    // only "a" is left, since the others are an empty string and a number.
    const QJsonObject completed{{"item_kind", "novel"}, {"item_key", "n"}, {"client_updated_at", wire(0)},
                                {"fields", QJsonObject{{"title", " New "}, {"status", "completed"}, {"tags", QJsonArray{" a ", "", 1}}}}};
    // pos is the text "2" and not a number, so it gives no position and the old 4.0 is cleared as
    // well. The last entry names a novel that is not stored, which must not keep the others from
    // being applied.
    apply(QJsonObject{{"overrides", QJsonArray{completed,
        QJsonObject{{"item_kind", "novel_order"}, {"item_key", "n"}, {"client_updated_at", wire(0)}, {"fields", QJsonObject{{"pos", "2"}}}},
        QJsonObject{{"item_kind", "novel_status"}, {"item_key", "n"}, {"client_updated_at", wire(0)}, {"fields", QJsonObject{{"status", "plan"}}}},
        QJsonObject{{"item_kind", "novel"}, {"item_key", "not-here"}, {"client_updated_at", wire(0)}, {"fields", QJsonObject{{"title", "x"}}}}}}});
    // custom_status comes from the novel entry and reading_status from the novel_status entry, so
    // one can be completed while the other is plan.
    EXPECT_EQ(value("SELECT custom_title || '|' || IFNULL(custom_author, 'none') || '|' || custom_status || '|' || custom_tags || '|' || "
                    "IFNULL(shelf_position, 'none') || '|' || reading_status FROM novels WHERE novel_key = 'n'"),
              "New|none|completed|[\"a\"]|none|plan");
    // Chapter indexes start at 0, so the end of a novel of 10 chapters is 9.
    EXPECT_EQ(value("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'n'"), "9");
    // The same entry again moves nothing.
    exec("UPDATE reading_progress SET chapter_idx = 3");
    // If the catch-up ran on each arrival of the entry, a reader who went back to index 3 would be
    // thrown to the end again.
    apply(QJsonObject{{"overrides", QJsonArray{completed}}});
    EXPECT_EQ(value("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'n'"), "3");

    // The copy still carries its fields, but the deleted flag outranks them and the custom values
    // become null. Second 5 makes it newer than the stored 0.
    QJsonObject cleared = completed;
    cleared.insert("deleted", true);
    cleared.insert("client_updated_at", wire(5));
    apply(QJsonObject{{"overrides", QJsonArray{cleared}}});
    EXPECT_EQ(value("SELECT IFNULL(custom_title, 'none') || IFNULL(custom_status, 'none') || IFNULL(custom_tags, 'none') || "
                    "(custom_synced_at - custom_updated_at) FROM novels WHERE novel_key = 'n'"),
              "nonenonenone0");
}

TEST_F(CustomizationTest, PendingUnitsAreSentInTheirWireForm)
{
    addNovel("blank", 1);
    addNovel("tagged", 1);
    addNovel("ordered", 1);
    // A title of blanks counts as no title, and nothing else is customised here, so the unit goes
    // out as deleted with empty fields.
    exec("UPDATE novels SET custom_title = '  ', custom_updated_at = ? WHERE novel_key = 'blank'", {secs(0)});
    // An empty tag list is a choice of its own and is sent as tags [], not as a removal. "someday"
    // does not go out as a status: its unit is sent as deleted.
    exec("UPDATE novels SET custom_tags = '[]', custom_updated_at = ?, reading_status = 'someday', reading_status_at = ? "
         "WHERE novel_key = 'tagged'", {secs(0), secs(0)});
    exec("UPDATE novels SET shelf_position = 1.5, shelf_position_at = ? WHERE novel_key = 'ordered'", {secs(0)});
    // A stamp without a position is a cleared position, which still has to be sent so that other
    // devices drop theirs.
    exec("UPDATE novels SET shelf_position_at = ? WHERE novel_key = 'blank'", {secs(0)});
    addCategory("acked", "A", secs(0), secs(0));
    // Deleted before it was ever synced, this category is unknown elsewhere. Its row is removed
    // instead of being sent.
    addCategory("dropped", "B", secs(0), sqlNull());
    exec("UPDATE library_categories SET deleted_at = ? WHERE uuid = 'dropped'", {secs(0)});
    // Both calls use one connection, and the order matters: the tombstones go first, so pending()
    // collects from what is left.
    const CustomizationSync::Pending pending = runTask(database->run([](SqlConnection &conn) {
        CustomizationSync::dropUnsyncedTombstones(conn);
        return CustomizationSync::pending(conn);
    }));
    EXPECT_TRUE(pending.categories.isEmpty());
    EXPECT_EQ(value("SELECT COUNT(*) FROM library_categories WHERE uuid = 'dropped'"), "0");
    // QJsonObject keeps its keys sorted, so the compact text has a fixed order and can be compared
    // whole.
    const auto compact = [](const QJsonArray &rows) { return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)); };
    const QString at = wire(0);
    EXPECT_EQ(compact(pending.overrides),
              "[{\"client_updated_at\":\"" + at + "\",\"deleted\":true,\"fields\":{},\"item_key\":\"blank\",\"item_kind\":\"novel\"},"
              "{\"client_updated_at\":\"" + at + "\",\"deleted\":false,\"fields\":{\"tags\":[]},\"item_key\":\"tagged\",\"item_kind\":\"novel\"},"
              "{\"client_updated_at\":\"" + at + "\",\"deleted\":true,\"fields\":{},\"item_key\":\"tagged\",\"item_kind\":\"novel_status\"}]");
    EXPECT_EQ(compact(pending.orders),
              "[{\"client_updated_at\":\"" + at + "\",\"deleted\":true,\"fields\":{},\"item_key\":\"blank\",\"item_kind\":\"novel_order\"},"
              "{\"client_updated_at\":\"" + at + "\",\"deleted\":false,\"fields\":{\"pos\":1.5},\"item_key\":\"ordered\",\"item_kind\":\"novel_order\"}]");
}

TEST_F(CustomizationTest, QuickEditsWhileSignedInMakeOnePushThreeSecondsAfterTheLast)
{
    addCategory("c", "Name", secs(0), sqlNull());
    int pushes = 0;
    api.replace("POST", "/library/sync", [&pushes](const FakeHttpRequest &request) {
        ++pushes;
        // Acknowledged: the categories come back as sent.
        return FakeHttpReply::json(QJsonObject{{"categories", request.json().toObject().value("category_upserts")}});
    });
    CustomizationPushScheduler scheduler(*database, [this]() -> LibrarySyncService & { return *sync; });
    // The scheduler is handed no edits, only the database, so the write itself has to set it off.
    // The short spin lets it react before the clock moves on.
    const auto rename = [this](int i) {
        exec("UPDATE library_categories SET name = ?, client_updated_at = ?", {QString("Name %1").arg(i), secs(0)});
        spinEventLoop(5);
    };
    // Signed out: no push at all.
    for (int i = 0; i < 3; ++i)
        rename(i);
    // 5 s is longer than the 3 s delay, so a push planned while signed out would show up here.
    clock->advance(5s);
    spinEventLoop(50);
    EXPECT_EQ(pushes, 0);

    AppAuthState signedIn;
    signedIn.loaded = true;
    signedIn.isGuest = false;
    signedIn.userId = "user-1";
    AccountStateSource::instance().setState(signedIn);
    // Ten renames 200 ms apart: the last one at 1.8 s, so the push is due at 4.8 s.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            clock->advance(200ms);
        rename(i);
    }
    // 1.8 s + 2.9 s = 4.7 s, just short of the due time. A delay counted from the first edit would
    // have ended at 3 s and pushed already.
    clock->advance(2900ms);
    spinEventLoop(50);
    EXPECT_EQ(pushes, 0);
    clock->advance(100ms);
    spinUntil([&] { return pushes > 0; });
    // The scheduled run goes on to the covers after its answer; a push asked for now joins it (or, once it has
    // ended, finds nothing left to send), so the next edit below is never folded into that run.
    runTask(sync->pushCustomizations());
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(value("SELECT name || '|' || (synced_at - client_updated_at) FROM library_categories"), "Name 9|0");

    // Two pushes asked for at once share one run.
    exec("UPDATE library_categories SET client_updated_at = ?", {secs(1)});
    // A QCoro task starts running when it is called, so the first push is under way when the
    // second is asked for. The stamp raised to second 1 has made the row pending again.
    auto first = sync->pushCustomizations();
    auto second = sync->pushCustomizations();
    runTask(std::move(first));
    runTask(std::move(second));
    // The count includes the scheduled push, so 2 means the pair added just one.
    EXPECT_EQ(pushes, 2);
}

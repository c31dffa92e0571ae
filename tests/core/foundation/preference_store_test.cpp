/*
 * Writes values of several kinds through one store, reads them back through a second store on the
 * same path, and checks that a blocked folder makes the constructor throw.
 */
#include "core/config/preference_store.h"
#include "support/temp_data_dir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(PreferenceStore, ValuesReadBackWithTheirKindAcrossReopen)
{
    TempDataDir dir;
    {
        PreferenceStore store(PreferenceStore::defaultFilePath());
        store.setString("s", "a, b \"quoted\" = x");
        store.setBool("b", false);
        // This is -(2^53 + 1), which a double can't hold: a detour through one would give
        // -9007199254740992.
        store.setInt("i", -9007199254740993LL);
        store.setDouble("d", 0.1);
        // Joined on plain commas, these three items would split back into four.
        store.setStringList("l", {"one", "", "three,four"});
        store.setStringList("empty", {});
    }
    PreferenceStore store(PreferenceStore::defaultFilePath());
    EXPECT_EQ(store.getString("s"), QString("a, b \"quoted\" = x"));
    EXPECT_EQ(store.getBool("b"), false);
    EXPECT_EQ(store.getInt("i"), -9007199254740993LL);
    EXPECT_EQ(store.getDouble("d"), 0.1);
    EXPECT_EQ(store.getStringList("l"), (QStringList{"one", "", "three,four"}));
    EXPECT_EQ(store.getStringList("empty"), QStringList{});
    // Another kind, or nothing, is absent rather than a converted guess.
    EXPECT_EQ(store.getBool("s"), std::nullopt);
    EXPECT_EQ(store.getString("b"), std::nullopt);
    EXPECT_EQ(store.getInt("missing"), std::nullopt);
    EXPECT_TRUE(store.containsKey("b"));
    store.remove("b");
    EXPECT_FALSE(store.containsKey("b"));
    // Six keys were set and one removed; the empty list still counts as a key.
    EXPECT_EQ(store.keys().size(), 5);
}

TEST(PreferenceStore, UnwritableLocationIsAClearError)
{
    TempDataDir dir;
    // A regular file stands where a folder is needed, so file/sub can't be created.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(PreferenceStore(dir.filePath("file/sub/preferences.ini")), PreferenceStoreError);
}

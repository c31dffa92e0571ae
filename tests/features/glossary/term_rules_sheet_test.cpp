/*
 * Drives the sheet's model against a real database in a temporary directory. A save goes through
 * the store and comes back to the rows later, so the tests wait for a visible result before they
 * check it. The first test covers adding, replacing, searching and removing; the second follows
 * the selection editor through its notices and the Undo action.
 */
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/presentation/term_rules_sheet_model.h"
#include "shared/components/app_notices.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the closer goes first, while the scope and the data
// directory still exist. It is optional so that it can be made after init() has finished.
struct SheetFixture {
    TempDataDir data;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
    SheetFixture()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    static void waitUntil(const std::function<bool()> &done)
    {
        // The leading colons reach the free function; without them this would call itself. The
        // result is dropped, so a condition that never comes true shows up in the expectations
        // that follow.
        static_cast<void>(::waitUntil(done));
    }
};

QStringList shown(const TermRulesSheetModel &sheet)
{
    QStringList out;
    for (const QVariant &row : sheet.rows())
        out << row.toMap().value("pattern").toString();
    return out;
}

} // namespace

TEST(TermRulesSheet, AddsReplacesInPlaceAndFilters)
{
    SheetFixture f;
    TermRulesSheetModel sheet;
    sheet.setNovelKey("src:n");
    int added = 0;
    QObject::connect(&sheet, &TermRulesSheetModel::added, [&added] { ++added; });

    // Index -1 means a new rule, and true says that one was added. The description is stored
    // without its outer spaces.
    EXPECT_TRUE(sheet.save(-1, "A", "1", "  first  ", true));
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 1; });
    QVariantMap row = sheet.rows().first().toMap();
    EXPECT_TRUE(row.value("highlighted").toBool());
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("first"));
    EXPECT_EQ(added, 1);
    // A new rule with a pattern that exists replaces that rule in place, without a highlight.
    EXPECT_FALSE(sheet.save(-1, "A", "one", "", true));
    // The count stays at 1 when a rule is replaced, so the wait has to look at the replacement
    // text.
    SheetFixture::waitUntil([&] { return sheet.rows().first().toMap().value("replacement") == "one"; });
    EXPECT_EQ(sheet.ruleCount(), 1);
    EXPECT_EQ(added, 1);

    for (const char *p : {"B", "C", "D"})
        sheet.save(-1, p, "x", "", true);
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 4; });
    // Search is offered from five rules on: four keep it hidden, and the fifth brings it up.
    EXPECT_FALSE(sheet.searchShown());
    sheet.save(-1, "E", "Bee", "", true);
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 5; });
    EXPECT_TRUE(sheet.searchShown());

    sheet.setQuery("   ");
    EXPECT_FALSE(sheet.searching());
    EXPECT_EQ(shown(sheet).size(), 5);
    // "b" finds B by its pattern and E by its replacement "Bee".
    sheet.setQuery("b");
    EXPECT_EQ(shown(sheet), (QStringList{"B", "E"})); // pattern or replacement, in any case
    // While searching the rows keep their place in the whole list.
    sheet.toggle(sheet.rows().last().toMap().value("index").toInt(), false);
    // E is the second row shown but carries index 4, its place among all five rules. With its
    // shown position, 1, the toggle would have reached B.
    SheetFixture::waitUntil([&] { return !sheet.rows().last().toMap().value("enabled").toBool(); });
    // Clearing the query brings all rows back, which the list check after the removal relies on.
    sheet.setQuery(QString());

    // A selection finds the rule whose replacement it shows; removing it needs the same rule still there.
    const QVariantMap found = sheet.ruleForSelection(" one ");
    EXPECT_EQ(found.value("pattern").toString(), QStringLiteral("A"));
    sheet.removeMatching(found.value("index").toInt(), "not A");
    sheet.removeMatching(found.value("index").toInt(), "A");
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 4; });
    EXPECT_EQ(shown(sheet), (QStringList{"B", "C", "D", "E"}));
    EXPECT_TRUE(sheet.ruleForSelection("nothing").isEmpty());
}

// The reader's selection editor: a new rule, an edit and a removal each end in their notice with Undo, which
// puts the whole list back as it was when the editor opened (the rule's place included); a cancelled editor
// stores and tells nothing.
TEST(TermRulesSheet, ASelectionEditIsToldWithUndo)
{
    SheetFixture f;
    TermRulesSheetModel sheet;
    sheet.setNovelKey("src:n");
    for (const char *p : {"A", "B", "C"})
        sheet.save(-1, p, "x", "", true);
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 3; });
    QStringList told;
    QObject::connect(&sheet, &TermRulesSheetModel::selectionEditTold, [&told](const QString &m) { told << m; });
    // The ids are kept beside the texts because runAction() needs the id of the notice whose Undo
    // is pressed.
    QStringList notices;
    QList<int> ids;
    QObject::connect(&AppNotices::instance(), &AppNotices::shown,
                     [&](int id, const QString &message, const QString &action, int ms) {
                         notices << message + " | " + action + " | " + QString::number(ms);
                         ids << id;
                     });

    // The list is kept before each edit, as when the editor opens; Undo goes back to that copy.
    sheet.keepForUndo();
    sheet.finishSelectionEdit(-1, "", QVariant()); // cancelled
    // Pending events run first, so that a late signal would still be caught by the check for
    // silence.
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.isEmpty());

    sheet.keepForUndo();
    // A map with "deleted" asks for removal, an invalid QVariant means cancelled, and other maps
    // carry the edited rule.
    sheet.finishSelectionEdit(1, "B", QVariantMap{{"deleted", true}});
    SheetFixture::waitUntil([&] { return told.size() == 1; });
    EXPECT_EQ(told.last(), "\"B\" is no longer replaced");
    // The notice and the shorter list are waited for separately, so the test does not depend on
    // which arrives first.
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 2; });
    EXPECT_EQ(shown(sheet), (QStringList{"A", "C"}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last(), "\"B\" is no longer replaced | Undo | 5000");
    AppNotices::instance().runAction(ids.last());
    SheetFixture::waitUntil([&] { return sheet.ruleCount() == 3; });
    // B is back between A and C, not appended at the end.
    EXPECT_EQ(shown(sheet), (QStringList{"A", "B", "C"}));

    sheet.keepForUndo();
    sheet.finishSelectionEdit(0, "A", QVariantMap{{"pattern", "A"}, {"replacement", "Ay"}, {"enabled", true}});
    SheetFixture::waitUntil([&] { return told.size() == 2; });
    EXPECT_EQ(told.last(), "Replacement updated");
    sheet.keepForUndo();
    // Index -1 with a filled map is a new rule, which takes the list from three to four.
    sheet.finishSelectionEdit(-1, "", QVariantMap{{"pattern", "D"}, {"replacement", "Dee"}, {"enabled", true}});
    SheetFixture::waitUntil([&] { return told.size() == 3; });
    EXPECT_EQ(told.last(), "Replacement saved. To change or remove it, select the word again and click Replace.");
    EXPECT_EQ(sheet.ruleCount(), 4);
}

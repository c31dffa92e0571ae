/*
 * Drives the import and export models of the rule packs against a real database in a temporary
 * folder. A test seeds a novel's rules through the shared family, feeds the model text, a file or
 * a link, and then compares the stored list with what the preview promised. Work that touches the
 * database finishes later, so signal spies are set up before the call that fires them and the test
 * waits on their count. The export tests run the other way, from stored rules to a pack, a saved
 * file and a link.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "core/desktop/exported_file_delivery.h"
#include "features/glossary/presentation/rule_pack_export_model.h"
#include "features/glossary/presentation/rule_pack_import_model.h"
#include "shared/components/app_notices.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the closer goes first, while the scope and the
// temporary folder still exist. Keep `data` at the top and `closer` last.
struct ImportFixture {
    TempDataDir data;
    ScopedAppScope scope;
    std::optional<DatabaseCloser> closer;
    // The closer is an optional so that it can be built here, after the database has been
    // initialised, and not along with the other members.
    ImportFixture()
    {
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
    // The leading `::` picks the global helper; without it the function would call itself.
    static bool waitUntil(const std::function<bool()> &done) { return ::waitUntil(done); }
    // The novel's rules, set to `initial` and read back.
    std::shared_ptr<TermRules> rulesOf(const QString &key, const QList<TermRule> &initial)
    {
        // Waits for the first load before replacing, so that a late load cannot overwrite the
        // seeded rules. The second wait covers the in-memory list, which is what the tests
        // compare. The caller keeps the returned pointer to watch the same list that the model
        // changes.
        auto rules = TermRulesFamily::instance().acquire(key);
        waitUntil([&] { return rules->loaded(); });
        runTask(rules->replaceRules(initial));
        waitUntil([&] { return rules->rules() == initial; });
        return rules;
    }
    // The file is closed when `f` goes out of scope on return, so the bytes are written out before
    // the caller opens the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(data.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

// The default novel key matches the one most tests give the model, so a pack counts as meant for
// another novel only when a test passes a different key.
RulePack importPack(const QList<TermRule> &rules, const QString &novelKey = "src:n", const QString &title = "Veyl")
{
    RulePack p;
    p.kind = RulePackKind::term;
    p.name = "Names";
    p.rules = rules;
    p.novel = RulePackNovel{novelKey, title};
    return p;
}

// Compares order, pattern and replacement only; a difference in the enabled flag or the
// description does not show here.
QStringList ruleTexts(const QList<TermRule> &rules)
{
    QStringList out;
    for (const TermRule &r : rules)
        out << r.pattern + "=" + r.replacement;
    return out;
}

} // namespace

// Against the saved a=1, b=2, c=3 the pack holds one equal rule (a), two with another replacement
// (b, c) and three unknown patterns (d, e, f).
TEST(RulePackImport, PreviewCountsThenMergeAndItsUndoRestoreTheListAsItWas)
{
    ImportFixture f;
    auto rules = f.rulesOf("src:n", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    RulePackImportModel model;
    model.setNovelKey("src:n");

    // Three new, two conflicting, one saved; the four bad entries are counted as skipped.
    QString text = importPack({{"a", "1"}, {"b", "two"}, {"c", "three"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}).encode();
    // The search text has a space after the colon, so it matches the indented form from `encode()`
    // and would find nothing in the compact one. The four bad entries are a number, a string, an
    // empty pattern and an object without a pattern.
    text.replace("\"rules\": [", "\"rules\": [1, \"x\", {\"pattern\": \"\"}, {\"replacement\": \"y\"},");
    model.accept("Here you go: " + text + " enjoy");
    ASSERT_TRUE(model.previewing()) << model.error().toStdString();
    EXPECT_EQ(model.newCount(), 3);
    EXPECT_EQ(model.conflictCount(), 2);
    EXPECT_EQ(model.duplicateCount(), 1);
    EXPECT_EQ(model.droppedCount(), 4);
    // Empty because the pack's novel key equals the key set on the model.
    EXPECT_EQ(model.mismatchTitle(), QString());
    EXPECT_EQ(model.rules().size(), 6);

    QSignalSpy applied(&model, &RulePackImportModel::applied);
    model.apply("merge");
    ASSERT_TRUE(f.waitUntil([&] { return applied.count() == 1; }));
    EXPECT_EQ(applied.first().at(0).toInt(), 6); // the pack's size, the saved rule included
    ASSERT_TRUE(f.waitUntil([&] { return rules->rules().size() == 6; }));
    // A merge keeps the saved order: b and c change their replacement in place, and the new rules
    // follow at the end.
    EXPECT_EQ(ruleTexts(rules->rules()), (QStringList{"a=1", "b=two", "c=three", "d=4", "e=5", "f=6"}));
    // The notice's undo puts back the list as it was before the sheet opened.
    AppNotices &notices = AppNotices::instance();
    notices.runAction(notices.current());
    ASSERT_TRUE(f.waitUntil([&] { return rules->rules().size() == 3; }));
    EXPECT_EQ(ruleTexts(rules->rules()), (QStringList{"a=1", "b=2", "c=3"}));
}

// One model takes every input in turn, so each refusal has to replace the message left by the one
// before.
TEST(RulePackImport, RefusesWhatIsNoPackOfThisKindAndChangesNothing)
{
    ImportFixture f;
    auto rules = f.rulesOf("src:n", {{"a", "1"}});
    RulePackImportModel model;
    model.setNovelKey("src:n");
    RulePack speech;
    speech.kind = RulePackKind::pronunciation;
    speech.rules = {{"Dr.", "Doctor"}};
    // The link is valid, but its payload is encoded and has no braces, so the text import finds no
    // pack in it.
    const QString link = *RulePackLink::encode(importPack({{"x", "y"}}));
    struct Case {
        QString text;
        QString error;
    };
    // The second and third cases differ in what fails first: a newer version is reported before
    // the kind is looked at, so the kind in that text does not matter.
    const QList<Case> cases = {
        {link, "No rule pack found in that text."},
        {"{\"v\": 1, \"kind\": \"nope\"}", "That is not a rule pack."},
        {"{\"v\": 2, \"kind\": \"term\", \"rules\": []}", "This pack was made by a newer version of the app. Update to import it."},
        {speech.encode(), "That is a pronunciation pack. Import it from TTS pronunciation rules."},
    };
    for (const Case &c : cases) {
        model.accept(c.text);
        EXPECT_FALSE(model.previewing()) << c.text.toStdString();
        EXPECT_EQ(model.error(), c.error) << c.text.toStdString();
    }
    // Files: not UTF-8, over 1 MiB, and text without a pack.
    model.acceptFile(QUrl::fromLocalFile(f.writeFile("bad.ondrelrules", QByteArray("{\"v\":1,\xff}"))));
    // The byte 0xff cannot occur in UTF-8, so the file is refused as unreadable before its JSON is
    // considered.
    EXPECT_EQ(model.error(), QStringLiteral("That file could not be read."));
    model.acceptFile(QUrl::fromLocalFile(f.writeFile("big.ondrelrules", QByteArray(2 * 1024 * 1024, 'a'))));
    EXPECT_EQ(model.error(), QStringLiteral("That file could not be read."));
    // This file reads fine, so the message is about its content and not about the file.
    model.acceptFile(QUrl::fromLocalFile(f.writeFile("note.txt", "just words")));
    EXPECT_EQ(model.error(), QStringLiteral("No rule pack found in that text."));

    // Everything already saved: nothing new, Merge does nothing.
    model.accept(importPack({{"a", "1"}}).encode());
    // A pack with only saved rules still opens the preview, and that clears the way for
    // `nothingNew()` to be told apart from an error.
    ASSERT_TRUE(model.previewing());
    EXPECT_TRUE(model.nothingNew());
    model.apply("merge");
    // Lets posted events run before the list is compared, so a change queued by `apply` would have
    // a chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(ruleTexts(rules->rules()), QStringList{"a=1"});
}

TEST(RulePackImport, ALinkOpensThePreviewForItsNovelOnlyWhenTheNovelIsInTheLibrary)
{
    ImportFixture f;
    // Only `src:in` gets a row in the library; `src:gone` is left out on purpose for the refusal
    // case.
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        c.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('src:in', 'Veyl', 'A', 0, 0)");
    }));
    auto rules = f.rulesOf("src:in", {{"old", "1"}});

    struct Case {
        QString payload;
        QString failure; // "" when the preview opens
    };
    // Goes through the full link and back to its `d` value, since `openLink` takes the payload and
    // not the URL.
    const QString inLibrary = RulePackLink::payloadOf(QUrl(*RulePackLink::encode(importPack({{"k", "v"}}, "src:in")))).value();
    const QString missing = RulePackLink::payloadOf(QUrl(*RulePackLink::encode(importPack({{"k", "v"}}, "src:gone")))).value();
    const QList<Case> cases = {
        {"", "That link does not contain a rule pack."},
        {QString(1801, u'A'), "That link does not contain a rule pack."},
        {missing, "This glossary is for a novel that is not in your library. Add the novel, then import from its term replacer."},
        {inLibrary, ""},
    };
    // A new model and new spies for each case keep counts and the novel key from carrying over.
    for (const Case &c : cases) {
        RulePackImportModel model;
        QSignalSpy ready(&model, &RulePackImportModel::linkReady);
        QSignalSpy failed(&model, &RulePackImportModel::linkFailed);
        model.openLink(c.payload);
        // Either signal ends the wait, so an unexpected outcome fails in the checks below instead
        // of running into the timeout.
        ASSERT_TRUE(f.waitUntil([&] { return ready.count() + failed.count() > 0; })) << c.payload.left(20).toStdString();
        if (c.failure.isEmpty()) {
            EXPECT_EQ(ready.count(), 1);
            // The test never sets this key; the model took it from the link. The one existing rule
            // is the saved `old`, the one new rule is `k`.
            EXPECT_EQ(model.novelKey(), QStringLiteral("src:in"));
            EXPECT_EQ(model.newCount(), 1);
            EXPECT_EQ(model.existingCount(), 1);
        } else {
            EXPECT_EQ(failed.first().at(0).toString(), c.failure);
        }
    }
    EXPECT_EQ(ruleTexts(rules->rules()), QStringList{"old=1"}); // a link never imports by itself
}

TEST(RulePackExport, BuildsThePackFromTheSelectionAndHandsItOn)
{
    ImportFixture f;
    // Rule b is disabled and has a description; it is still loaded and selected like the others,
    // hence the count of 3.
    f.rulesOf("src:n", {{"a", "1"}, {"b", "2", false, "second"}, {"c", "3"}});
    RulePackExportModel model;
    model.setKind("term");
    model.setNovelKey("src:n");
    model.setNovelTitle("Veyl");
    QSignalSpy loaded(&model, &RulePackExportModel::loaded);
    model.load();
    ASSERT_TRUE(f.waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(loaded.first().at(0).toBool());
    EXPECT_EQ(model.selectedCount(), 3);

    model.toggleAll(); // all selected: none
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_FALSE(model.copyText());
    model.toggleAll();
    // Indexes follow the stored order, so this drops a and leaves b and c.
    model.setSelected(0, false);
    model.setName("  Names  ");
    const RulePack pack = model.buildPack();
    EXPECT_EQ(pack.name, QStringLiteral("Names"));
    EXPECT_EQ(ruleTexts(pack.rules), (QStringList{"b=2", "c=3"}));
    EXPECT_EQ(pack.novel, (RulePackNovel{"src:n", "Veyl"}));
    model.setName("   ");
    // A name of spaces only is trimmed to nothing, and the key is then left out instead of written
    // as an empty string.
    EXPECT_FALSE(model.buildPack().toJson().contains("name"));

    // The file goes through the save dialog from a private folder; what lands there reads back as the pack.
    const QString target = QDir(f.data.path()).filePath("out.ondrelrules");
    QString offeredName;
    // Stands in for the save dialog and answers with a fixed path. It captures locals by
    // reference, so it must be removed before they go out of scope; that is done once `shared` has
    // fired.
    ExportedFiles::setSaveDialog([&](QString name, QString, QString) -> QCoro::Task<std::optional<QString>> {
        offeredName = name;
        co_return target;
    });
    QSignalSpy shared(&model, &RulePackExportModel::shared);
    model.shareFile();
    ASSERT_TRUE(f.waitUntil([&] { return shared.count() == 1; }));
    ExportedFiles::setSaveDialog(nullptr);
    EXPECT_TRUE(offeredName.endsWith(".ondrelrules"));
    const std::optional<QString> text = RulePackFiles::readFile(target);
    ASSERT_TRUE(text);
    const auto parsed = RulePack::parse(*text);
    // Checked first because `std::get` throws when the variant holds the error instead.
    ASSERT_TRUE(std::holds_alternative<RulePackParsed>(parsed));
    EXPECT_EQ(ruleTexts(std::get<RulePackParsed>(parsed).pack.rules), (QStringList{"b=2", "c=3"}));

    // Too many rules for a link: the sheet stays with the message, which a change of selection clears.
    QList<TermRule> many;
    // The index makes the patterns distinct and the varying digits limit how far the text can be
    // compressed, so 300 rules exceed the link length.
    for (int i = 0; i < 300; ++i)
        many.append({QStringLiteral("pattern-%1-%2").arg(i).arg(QString(40, QChar('a' + i % 26))), QString::number(i * 7919)});
    model.setRules(many);
    EXPECT_FALSE(model.copyLink());
    EXPECT_EQ(model.error(), QStringLiteral("Too many rules for a link. Share the file instead."));
    model.setSelected(0, false);
    EXPECT_TRUE(model.error().isEmpty());
}

// `loaded` is emitted for an empty list too; its argument, false here, tells the caller not to
// open the sheet. A non-zero current notice shows that the user was told why.
TEST(RulePackExport, NothingToExportSaysSoAndOpensNothing)
{
    ImportFixture f;
    f.rulesOf("src:empty", {});
    RulePackExportModel model;
    model.setNovelKey("src:empty");
    QSignalSpy loaded(&model, &RulePackExportModel::loaded);
    model.load();
    ASSERT_TRUE(f.waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_FALSE(loaded.first().at(0).toBool());
    EXPECT_NE(AppNotices::instance().current(), 0);
}

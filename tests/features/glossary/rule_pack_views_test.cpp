// The rule-pack import sheet and the shared link's landing page, driven as a user would. With
// VELMORA_GLOSSARY_SHOTS_DIR set, screenshots at three widths in the light and dark themes (under xvfb-run).
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "features/glossary/presentation/glossary_qml.h"
#include "features/glossary/presentation/rule_pack_export_model.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/kept_place.h"
#include "support/markup_probe.h"
#include "support/pointer_drag.h"
#include "support/stored_rule_order.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QPointer>
#include <vector>
#include <QTest>

namespace {

class RulePackViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
        registerGlossaryQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        UiSwitches::instance().setAnimationsDisabled(true);
        runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
            c.execute("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES ('src:veyl', 'Veyl', 'A', 0, 0)");
        }));
        rules = TermRulesFamily::instance().acquire("src:veyl");
        EXPECT_TRUE(waitUntil([&] { return rules->loaded(); }));
        runTask(rules->replaceRules({{"Mara", "Mira"}, {"Veyl", "Vale"}}));
    }
    void TearDown() override
    {
        rules.reset();
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    // Stores n rules Name0 → N0, Name1 → N1 …
    void storeNumberedRules(int n)
    {
        QList<TermRule> list;
        for (int i = 0; i < n; ++i)
            list.append({QStringLiteral("Name%1").arg(i), QStringLiteral("N%1").arg(i)});
        runTask(rules->replaceRules(list));
    }
    // Opens the list sheet over its stored rules and adds a rule of that pattern from its own button.
    QQuickWindow *addFromList(const QString &pattern)
    {
        QQuickWindow *window = show(800);
        if (!window)
            return nullptr;
        QMetaObject::invokeMethod(window, "openList");
        click(waitForShownItem(window, "termRuleAdd"));
        QQuickItem *find = waitForShownItem(window, "termRuleFind");
        EXPECT_TRUE(find);
        if (!find)
            return nullptr;
        find->setProperty("text", pattern);
        click(waitForShownItem(window, "termRuleSubmit"));
        return window;
    }
    QQuickWindow *show(int width)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Theme\nimport Velmora.Components\nimport Velmora.Reader.Sheets\nimport Velmora.Glossary\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: 760; visible: true; color: AppColors.background\n"
            "  property var result: 'open'\n"
            "  function openImport() {\n"
            "    const p = TermRuleSheets.showRulePackImport(contentItem, 'term', 'src:veyl', null)\n"
            "    p.finished.connect(r => w.result = r)\n  }\n"
            "  function openList() { TermRuleSheets.showTermRulesListSheet(contentItem, 'src:veyl', 'Veyl') }\n"
            "  function openEditor() { TermRuleSheets.showTermRuleSheet(contentItem, null, '', false) }\n"
            "  property bool speechClosed: false\n"
            "  function openSpeechRules() {\n"
            "    Sheets.showAdaptiveSheet(contentItem, speechSheet, { isScrollControlled: true }).finished.connect(() => w.speechClosed = true)\n  }\n"
            "  Component { id: speechSheet; TtsFiltersListSheet {} }\n"
            "  function openExport() { TermRuleSheets.showRulePackExport(contentItem, 'term', 'src:veyl', 'Veyl') }\n"
            "  function openLink(payload, canGoBack) {\n"
            "    const c = Qt.createComponent('qrc:/qt/qml/Velmora/Glossary/RulePackLinkScreen.qml')\n"
            "    c.createObject(contentItem, { width: w.width, height: w.height, args: { payload: payload },\n"
            "                                  canGoBack: !!canGoBack })\n  }\n"
            "}"));
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        }
        return window;
    }
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(80);
        // A popup still opening or closing would take the click itself.
        ASSERT_TRUE(waitUntil([&] { return popupsAtRest(item->window()); }));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    static QString packText()
    {
        RulePack p;
        p.name = "Veyl names";
        p.author = "mara";
        p.novel = RulePackNovel{"src:other", "The Other Shore"};
        p.rules = {{"Mara", "Mira"}, {"Veyl", "Vael", true, "as in the audiobook"}, {"Ilse", "Ilsa"}, {"lol", "", false}};
        return p.encode();
    }
    std::shared_ptr<TermRules> rules;
};

} // namespace

TEST_F(RulePackViews, PastedPackIsReviewedThenMerged)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openImport");
    QQuickItem *paste = waitForShownItem(window, "rulePackPaste");
    ASSERT_TRUE(paste);
    QQuickItem *open = waitForShownItem(window, "rulePackChooseFile");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->property("text").toString(), QStringLiteral("Open file"));
    EXPECT_EQ(open->property("iconName").toString(), QStringLiteral("folder_open"));
    EXPECT_EQ(waitForShownItem(window, "rulePackReview")->property("text").toString(), QStringLiteral("Review pack"));
    paste->setProperty("text", QStringLiteral("not a pack"));
    click(waitForShownItem(window, "rulePackReview"));
    QQuickItem *error = waitForShownItem(window, "rulePackError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("No rule pack found in that text."));

    paste->setProperty("text", packText());
    click(waitForShownItem(window, "rulePackReview"));
    ASSERT_TRUE(waitForShownItem(window, "rulePackPreview"));
    click(waitForShownItem(window, "rulePackMerge"));
    ASSERT_TRUE(waitUntil([&] { return window->property("result").toString() == "merge"; }));
    ASSERT_TRUE(waitUntil([&] { return rules->rules().size() == 4; }));
    EXPECT_EQ(rules->rules().at(1).replacement, QStringLiteral("Vael"));
}

// Replace all asks first; its question is laid out without a binding loop (the guard fails the test on one), and
// a second opening of the sheet starts again at the paste step.
TEST_F(RulePackViews, ReplaceAllAsksFirstThenReplacesTheList)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        window->setProperty("result", QStringLiteral("open"));
        QMetaObject::invokeMethod(window, "openImport");
        QQuickItem *paste = waitForShownItem(window, "rulePackPaste");
        ASSERT_TRUE(paste);
        EXPECT_EQ(paste->property("text").toString(), QString());
        paste->setProperty("text", packText());
        click(waitForShownItem(window, "rulePackReview"));
        ASSERT_TRUE(waitForShownItem(window, "rulePackPreview"));
        click(waitForShownItem(window, "rulePackReplaceAll"));
        QQuickItem *confirm = waitForShownItem(window, "rulePackConfirmReplace");
        ASSERT_TRUE(confirm);
        if (round == 1) {
            // Cancelled: nothing changes and the review stays.
            QTest::keyClick(window, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !confirm->isVisible(); }));
            EXPECT_EQ(rules->rules().size(), 2);
            EXPECT_EQ(window->property("result").toString(), "open");
            click(waitForShownItem(window, "rulePackReplaceAll"));
            confirm = waitForShownItem(window, "rulePackConfirmReplace");
            ASSERT_TRUE(confirm);
        }
        click(confirm);
        ASSERT_TRUE(waitUntil([&] { return window->property("result").toString() == "replaceAll"; }));
        ASSERT_TRUE(waitUntil([&] { return rules->rules().size() == 4; }));
        EXPECT_EQ(rules->rules().at(2).pattern, QStringLiteral("Ilse"));
    }
}

// A shared pack is someone else's text: markup in its novel title, a pattern, a replacement or a note is shown
// as it came, and an image in it is never fetched, in the review and in the rule list after the merge.
TEST_F(RulePackViews, MarkupInASharedPackIsShownAsItCame)
{
    MarkupProbe probe;
    const QString markup = probe.markup();
    RulePack pack;
    pack.name = markup;
    pack.author = markup;
    pack.novel = RulePackNovel{"src:other", markup};
    pack.rules = {{markup, "Mira"}, {"Ilse", markup, true, markup}};
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openImport");
    QQuickItem *paste = waitForShownItem(window, "rulePackPaste");
    ASSERT_TRUE(paste);
    paste->setProperty("text", pack.encode());
    click(waitForShownItem(window, "rulePackReview"));
    ASSERT_TRUE(waitForShownItem(window, "rulePackPreview"));
    // At least the name, the author line, the other novel's title and a rule.
    EXPECT_GE(MarkupProbe::showing(sceneRootOf(window), markup).size(), 4);
    EXPECT_TRUE(MarkupProbe::readAsMarkup(sceneRootOf(window), markup).isEmpty());
    click(waitForShownItem(window, "rulePackMerge"));
    ASSERT_TRUE(waitUntil([&] { return rules->rules().size() == 4; }));

    QMetaObject::invokeMethod(window, "openList");
    ASSERT_TRUE(waitUntil([&] { return !MarkupProbe::showing(sceneRootOf(window), markup).isEmpty(); }));
    EXPECT_TRUE(MarkupProbe::readAsMarkup(sceneRootOf(window), markup).isEmpty());
    EXPECT_FALSE(probe.imageFetched());
}

// Deleting from the list asks first: Cancel keeps the rule, the light red Remove deletes it.
TEST_F(RulePackViews, TheListAsksBeforeItRemovesARule)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    click(waitForShownItem(window, "termRuleRemove0"));
    QQuickItem *remove = waitForShownItem(window, "termRuleConfirmRemove");
    ASSERT_TRUE(remove);
    auto *background = remove->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->property("color").value<QColor>(), QColor("#E57373"));
    auto *label = remove->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(Qt::black));
    QTest::keyClick(window, Qt::Key_Escape);
    // Gone, not only faded: a click while it still closes goes to it, not to the row's ✕ under it.
    ASSERT_TRUE(waitUntil([&] { return !remove->isVisible() && popupsAtRest(window); }));
    EXPECT_EQ(rules->rules().size(), 2);

    click(waitForShownItem(window, "termRuleRemove0"));
    click(waitForShownItem(window, "termRuleConfirmRemove"));
    ASSERT_TRUE(waitUntil([&] { return rules->rules().size() == 1; }));
    EXPECT_EQ(rules->rules().at(0).pattern, QStringLiteral("Veyl"));
}

// The three fields hold one line: a line break typed or pasted into any of them is dropped, not turned into a
// blank, so a pasted "Ye\nFan" reads as the name it was cut from.
TEST_F(RulePackViews, TheRuleEditorDropsLineBreaksFromItsFields)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openEditor");
    for (const char *name : {"termRuleFind", "termRuleReplace", "termRuleNote"}) {
        QQuickItem *field = waitForShownItem(window, name);
        ASSERT_TRUE(field) << name;
        field->setProperty("text", QStringLiteral("Ye\nFan\r\n of\r the sea"));
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("YeFan of the sea")) << name;
    }
}

// Every text field of the term-rule sheets is a filled field of the theme, not a bare line under the text.
TEST_F(RulePackViews, TheTermRuleSheetsFieldsAreFilled)
{
    storeNumberedRules(5);
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    const struct {
        const char *opener;
        std::vector<const char *> fields;
    } sheets[] = {
        {"openList", {"termRuleSearch"}},
        {"openEditor", {"termRuleFind", "termRuleReplace", "termRuleNote"}},
        {"openImport", {"rulePackPaste"}},
    };
    for (const auto &sheet : sheets) {
        QMetaObject::invokeMethod(window, sheet.opener);
        for (const char *name : sheet.fields) {
            QQuickItem *field = waitForShownItem(window, name);
            ASSERT_TRUE(field) << name;
            EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << name;
        }
    }
}

// The term-rule sheets (the list, the editor, a pack's import) stand on the application's background colour,
// the colour of the page behind them, not the raised surface of other sheets.
TEST_F(RulePackViews, TheTermRuleSheetsStandOnTheApplicationsBackground)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    const QColor background = window->color();
    for (const char *opener : {"openList", "openEditor", "openImport"}) {
        QMetaObject::invokeMethod(window, opener);
        QPointer<QObject> sheet;
        ASSERT_TRUE(waitUntil([&] {
            for (QObject *o : window->contentItem()->findChildren<QObject *>()) {
                if (o->property("fillColor").isValid() && o->property("opened").toBool())
                    sheet = o;
            }
            return sheet != nullptr;
        })) << opener;
        EXPECT_EQ(sheet->property("fillColor").value<QColor>().name(QColor::HexArgb), background.name(QColor::HexArgb))
            << opener;
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->property("visible").toBool(); })) << opener;
        QTest::qWait(200);
    }
}

// A bad link ends in its notice and the landing page leaves: back to the page below, or, when the link
// started the program on it, to the start.
TEST_F(RulePackViews, TheLinkPageLeavesBackOrToTheStart)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QSignalSpy back(&NavigationRequests::instance(), &NavigationRequests::backRequested);
    QSignalSpy went(&NavigationRequests::instance(), &NavigationRequests::goRequested);
    QMetaObject::invokeMethod(window, "openLink", Q_ARG(QVariant, QString()), Q_ARG(QVariant, true));
    ASSERT_TRUE(waitUntil([&] { return back.size() == 1; }));
    EXPECT_TRUE(went.isEmpty());
    QMetaObject::invokeMethod(window, "openLink", Q_ARG(QVariant, QStringLiteral("%%%")), Q_ARG(QVariant, false));
    ASSERT_TRUE(waitUntil([&] { return went.size() == 1; }));
    EXPECT_EQ(went.first().first().toString(), QStringLiteral("/"));
    EXPECT_EQ(back.size(), 1);
}

TEST_F(RulePackViews, TheSpeechRulesMenuImportsAPronunciationPackAndMakesWay)
{
    installTermRuleSheets();
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    const int before = int(prefs.state().ttsFilterRules.size());
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openSpeechRules");
    click(waitForShownItem(window, "rulePackMenu"));
    click(waitForShownItem(window, "rulePackImportItem"));
    QQuickItem *paste = waitForShownItem(window, "rulePackPaste");
    ASSERT_TRUE(paste);
    // A term pack is the wrong kind here.
    paste->setProperty("text", packText());
    click(waitForShownItem(window, "rulePackReview"));
    ASSERT_TRUE(waitForShownItem(window, "rulePackError"));
    RulePack pack;
    pack.kind = RulePackKind::pronunciation;
    pack.rules = {{"Mx.", "Mix"}, {"Veyl", "Vail"}};
    paste->setProperty("text", pack.encode());
    click(waitForShownItem(window, "rulePackReview"));
    click(waitForShownItem(window, "rulePackMerge"));
    ASSERT_TRUE(waitUntil([&] { return int(prefs.state().ttsFilterRules.size()) == before + 2; }));
    EXPECT_TRUE(waitUntil([&] { return window->property("speechClosed").toBool(); }))
        << "the list sheet makes way for the undo notice";
}

// The reader's term-rules action opens the novel's list titled with the novel's stored title, read when asked
// for: the export then names its pack after the novel.
TEST_F(RulePackViews, TheReadersTermRulesListCarriesTheStoredTitle)
{
    installTermRuleSheets();
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        c.execute("UPDATE novels SET title = 'Veyl of the Sea' WHERE novel_key = 'src:veyl'");
    }));
    ASSERT_TRUE(ReaderScreenHooks::instance().runAction(QStringLiteral("termRules"),
                                                        {{QStringLiteral("familyKey"), QStringLiteral("src:veyl")}}));
    click(waitForShownItem(window, "rulePackMenu"));
    click(waitForShownItem(window, "rulePackExportItem"));
    QQuickItem *name = waitForShownItem(window, "rulePackName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Veyl of the Sea"));
    EXPECT_EQ(unfilledFieldReason(name).toStdString(), "") << "the pack name is a filled field";
}

// "Share to community" from both rule lists hands the pack's link to the community with the window it was
// asked in, and the list makes way for what follows (the composer, then its notice).
TEST_F(RulePackViews, SharingToTheCommunityHandsOnTheLinkAndTheListMakesWay)
{
    installTermRuleSheets();
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    if (prefs.state().ttsFilterRules.isEmpty())
        runTask(prefs.addTtsFilterRule(TtsFilterRule{"Mx.", "Mix"}));
    // The link and the window of the object it came from, as the share saw them.
    QList<QPair<QString, QQuickWindow *>> shared;
    RulePackExportModel::communityShare() = [&shared](const QString &link, QObject *origin) {
        QQuickWindow *window = nullptr;
        for (QObject *o = origin; o && !window; o = o->parent())
            if (auto *item = qobject_cast<QQuickItem *>(o))
                window = item->window();
        shared.append({link, window});
    };
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    const auto gone = [window](const char *name) {
        QQuickItem *item = findItemByName(sceneRootOf(window), QString::fromLatin1(name));
        return !item || !item->isVisible();
    };
    const struct {
        const char *opener;
        const char *closedProbe; // a shown item of the host sheet
        RulePackKind kind;
    } hosts[] = {{"openList", "termRulesList", RulePackKind::term}, {"openSpeechRules", nullptr, RulePackKind::pronunciation}};
    for (const auto &h : hosts) {
        shared.clear();
        window->setProperty("speechClosed", false);
        QMetaObject::invokeMethod(window, h.opener);
        click(waitForShownItem(window, "rulePackMenu"));
        click(waitForShownItem(window, "rulePackExportItem"));
        click(waitForShownItem(window, "rulePackCommunityShare"));
        ASSERT_TRUE(waitUntil([&] { return shared.size() == 1; })) << h.opener;
        const auto parsed = RulePackLink::decodePayload(*RulePackLink::payloadOf(QUrl(shared.first().first)));
        ASSERT_TRUE(std::holds_alternative<RulePackParsed>(parsed)) << h.opener;
        const RulePack &pack = std::get<RulePackParsed>(parsed).pack;
        EXPECT_EQ(pack.kind, h.kind);
        if (h.kind == RulePackKind::term) {
            EXPECT_EQ(pack.rules.size(), 2);
            ASSERT_TRUE(pack.novel);
            EXPECT_EQ(pack.novel->key, QStringLiteral("src:veyl"));
        }
        EXPECT_EQ(shared.first().second, window) << h.opener;
        EXPECT_TRUE(waitUntil([&] { return gone("rulePackExport"); })) << h.opener;
        if (h.closedProbe)
            EXPECT_TRUE(waitUntil([&] { return gone(h.closedProbe); })) << h.opener;
        else
            EXPECT_TRUE(waitUntil([&] { return window->property("speechClosed").toBool(); })) << h.opener;
    }
    RulePackExportModel::communityShare() = nullptr;
}

// A rule added from the list's own button: the list glides to its end rather than jumping there.
TEST_F(RulePackViews, AddingARuleGlidesTheListToItsEnd)
{
    storeNumberedRules(30);
    QQuickWindow *window = addFromList(QStringLiteral("Ilse"));
    ASSERT_TRUE(window);
    QObject *glide = window->findChild<QObject *>("termRulesScrollToEnd");
    ASSERT_TRUE(glide);
    EXPECT_EQ(glide->property("duration").toInt(), 260);
    EXPECT_TRUE(waitUntil([&] { return glide->property("running").toBool(); }));
    auto *list = waitForShownItem(window, "termRulesList");
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
}

// A rule added to a list short enough to show whole: the list grows to hold it and keeps every row in view
// (no glide past its top while the new row is still highlighted).
TEST_F(RulePackViews, AddingARuleToAShortListKeepsEveryRowInView)
{
    QList<TermRule> one;
    one.append({QStringLiteral("Tobin"), QStringLiteral("Tobias")});
    runTask(rules->replaceRules(one));
    QQuickWindow *window = addFromList(QStringLiteral("Mira"));
    ASSERT_TRUE(window);
    auto *list = waitForShownItem(window, "termRulesList");
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] {
        return list->property("count").toInt() == 2
               && qFuzzyCompare(list->height(), list->property("contentHeight").toReal());
    }));
    QTest::qWait(400); // longer than a glide would take
    EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), list->property("originY").toReal());
}

// A rule's row shows its pattern and its replacement each on a line of its own length, cut off on its own: the
// pattern in the text colour, the replacement slightly dimmed; a rule switched off reads faint in both.
TEST_F(RulePackViews, ARuleRowDimsItsReplacementAndFadesWhenOff)
{
    QList<TermRule> list;
    list.append({QStringLiteral("Tobin"), QStringLiteral("Tobias")});
    list.append({QStringLiteral("Mara"), QString(), false});
    runTask(rules->replaceRules(list));
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    ASSERT_TRUE(waitForShownItem(window, "termRulesList"));
    QQuickItem *pattern = waitForShownItem(window, "termRulePattern0");
    QQuickItem *replacement = waitForShownItem(window, "termRuleReplacement0");
    ASSERT_TRUE(pattern && replacement);
    EXPECT_EQ(pattern->property("text").toString(), QStringLiteral("\"Tobin\""));
    EXPECT_EQ(replacement->property("text").toString(), QStringLiteral("\"Tobias\""));
    const QColor text = pattern->property("color").value<QColor>();
    const QColor dimmed = replacement->property("color").value<QColor>();
    EXPECT_DOUBLE_EQ(text.alphaF(), 1.0);
    EXPECT_EQ(dimmed.rgb(), text.rgb());
    EXPECT_NEAR(dimmed.alphaF(), 0.8, 0.01);
    EXPECT_FALSE(pattern->property("truncated").toBool()) << "a short pattern is shown whole";
    EXPECT_FALSE(replacement->property("truncated").toBool()) << "a short replacement is shown whole";
    QQuickItem *offPattern = waitForShownItem(window, "termRulePattern1");
    QQuickItem *offReplacement = waitForShownItem(window, "termRuleReplacement1");
    ASSERT_TRUE(offPattern && offReplacement);
    EXPECT_EQ(offReplacement->property("text").toString(), QStringLiteral("(removed)"));
    EXPECT_EQ(offPattern->property("color").value<QColor>(), offReplacement->property("color").value<QColor>());
    EXPECT_LT(offPattern->property("color").value<QColor>().alphaF(), 1.0);
}

// With five rules the list offers its search bar; while it holds text its clear icon shows, and a click on it
// empties the field and the filter.
TEST_F(RulePackViews, TheRuleSearchBarClearsItsTextAndTheFilter)
{
    storeNumberedRules(5);
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    QQuickItem *search = waitForShownItem(window, "termRuleSearch");
    auto *list = waitForShownItem(window, "termRulesList");
    QQuickItem *clear = search ? findItemByName(search, QStringLiteral("termRuleSearchClear")) : nullptr;
    ASSERT_TRUE(search && list && clear);
    EXPECT_FALSE(clear->isVisible());
    search->setProperty("text", QStringLiteral("name3"));
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
    ASSERT_TRUE(clear->isVisible());
    click(clear);
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 5; }));
    EXPECT_EQ(search->property("text").toString(), QString());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(RulePackViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_GLOSSARY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_GLOSSARY_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_GLOSSARY_SHOTS_DIR", QStringLiteral("glossary-shots"));
    const QString payload = RulePackLink::payloadOf(QUrl(*RulePackLink::encode([] {
        RulePack p;
        p.name = "Veyl names";
        p.novel = RulePackNovel{"src:veyl", "Veyl"};
        p.rules = {{"Mara", "Mira"}, {"Ilse", "Ilsa", true, "the ferryman's apprentice"}};
        return p;
    }()))).value();
    // Each sheet is opened in the theme it is pictured in (a sheet takes its colours when it opens).
    const auto grab = [&](QQuickWindow *window, const QString &name, const char *theme) {
        QTest::qWait(250);
        saveShot(*window, QStringLiteral("%1/rulepack-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(theme));
    };
    for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const ActiveTheme &theme = ActiveTheme::instance();
        EXPECT_TRUE(waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }));
        const char *look = mode == AppThemeModeNotifier::Light ? "light" : "dark";
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = show(width);
            ASSERT_TRUE(window);
            QMetaObject::invokeMethod(window, "openImport");
            ASSERT_TRUE(waitForShownItem(window, "rulePackPaste"));
            grab(window, "import-input", look);
            waitForShownItem(window, "rulePackPaste")->setProperty("text", packText());
            click(waitForShownItem(window, "rulePackReview"));
            ASSERT_TRUE(waitForShownItem(window, "rulePackPreview"));
            grab(window, "import-preview", look);
            QTest::keyClick(window, Qt::Key_Escape);
            QTest::qWait(150);
            window->close();

            QQuickWindow *list = show(width);
            QMetaObject::invokeMethod(list, "openList");
            click(waitForShownItem(list, "rulePackMenu"));
            ASSERT_TRUE(waitForShownItem(list, "rulePackExportItem"));
            grab(list, "list-menu", look);
            list->close();

            QQuickWindow *exporting = show(width);
            QMetaObject::invokeMethod(exporting, "openExport");
            ASSERT_TRUE(waitForShownItem(exporting, "rulePackExport"));
            grab(exporting, "export", look);
            exporting->close();

            QQuickWindow *linked = show(width);
            QMetaObject::invokeMethod(linked, "openLink", Q_ARG(QVariant, payload), Q_ARG(QVariant, true));
            ASSERT_TRUE(waitForShownItem(linked, "rulePackPreview"));
            grab(linked, "link", look);
            linked->close();
        }
    }
}

// A rule list rebuilt on every change keeps a scrolled reader where they were when a rule is switched off, and a
// new search starts at the top: the novel's term rules and the speech rules.
TEST_F(RulePackViews, AScrolledRuleListKeepsItsPlaceWhenARuleChanges)
{
    installTermRuleSheets();
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    storeNumberedRules(30);
    storeNumberedSpeechRules(30, QStringLiteral("Word"));
    struct Host {
        const char *open;
        const char *list;
        const char *search;
        std::function<void()> switchOff;
    };
    const Host hosts[] = {
        {"openList", "termRulesList", "termRuleSearch", [&] { runTask(rules->toggleRule(12, false)); }},
        {"openSpeechRules", "ttsFilterRulesList", "ttsRuleSearchField", [&] {
             runTask(prefs.updatePrefs([](const ReaderPrefs &p) {
                 ReaderPrefs next = p;
                 next.ttsFilterRules[12] = next.ttsFilterRules[12].withEnabled(false);
                 return next;
             }));
         }},
    };
    for (const Host &host : hosts) {
        SCOPED_TRACE(host.list);
        QQuickWindow *window = show(800);
        ASSERT_TRUE(window);
        QMetaObject::invokeMethod(window, host.open);
        QQuickItem *list = waitForShownItem(window, host.list);
        ASSERT_TRUE(scrollListDown(list, 300));
        host.switchOff();
        ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().value(12).toMap().value("enabled") == false; }));
        settleAtPlace(list, 300);
        EXPECT_NEAR(listPlace(list), 300, 1);

        QQuickItem *search = waitForShownItem(window, host.search);
        ASSERT_TRUE(search);
        search->setProperty("text", QStringLiteral("1"));
        ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 12; })); // 1, 10 … 19, 21
        QTest::qWait(100);
        EXPECT_NEAR(listPlace(list), 0, 1) << "a search is read from its top";
        window->hide();
    }
}

// Both rule lists reorder by a drag of a row's handle, as a hand drags it: the first row carried below the
// last lands last, the second carried above the first lands first, and the stored list follows each drop.
// While a search filters the list its rows have no handles.
TEST_F(RulePackViews, EveryRuleListMovesARowDraggedByItsHandle)
{
    storeNumberedRules(5);
    storeNumberedSpeechRules(5, QStringLiteral("Name"));
    const auto stored = [](const QString &sql) { return storedRulePatterns(sql); };
    const struct {
        const char *open;
        const char *list;
        const char *handle;
        const char *search;
        QString sql;
    } hosts[] = {
        {"openList", "termRulesList", "termRuleDragHandle", "termRuleSearch", "SELECT rules_json FROM term_rule_sets WHERE novel_key = 'src:veyl'"},
        {"openSpeechRules", "ttsFilterRulesList", "ruleDragHandle", "ttsRuleSearchField", "SELECT tts_filter_rules_json FROM reader_prefs"},
    };
    for (const auto &host : hosts) {
        SCOPED_TRACE(host.open);
        QQuickWindow *window = show(800);
        ASSERT_TRUE(window);
        QMetaObject::invokeMethod(window, host.open);
        const auto handles = [&] { return shownTopToBottom(window->contentItem(), QLatin1String(host.handle)); };
        ASSERT_TRUE(waitUntil([&] { return handles().size() == 5 && popupsAtRest(window); }));
        ASSERT_EQ(stored(host.sql), (QStringList{"Name0", "Name1", "Name2", "Name3", "Name4"}));

        std::vector<QQuickItem *> h = handles();
        const double pitch = sceneCentreY(h[1]) - sceneCentreY(h[0]);
        dragByPointer(h[0], QPointF(0, sceneCentreY(h[4]) - sceneCentreY(h[0]) + 0.75 * pitch));
        EXPECT_TRUE(waitUntil([&] { return stored(host.sql) == QStringList{"Name1", "Name2", "Name3", "Name4", "Name0"}; }))
            << stored(host.sql).join(", ").toStdString();

        // The list shows the stored order before the next drag starts.
        QQuickItem *list = waitForShownItem(window, host.list);
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().value(0).toMap().value("pattern") == "Name1"; }));
        QTest::qWait(50);
        h = handles();
        dragByPointer(h[1], QPointF(0, -1.75 * pitch));
        EXPECT_TRUE(waitUntil([&] { return stored(host.sql) == QStringList{"Name2", "Name1", "Name3", "Name4", "Name0"}; }))
            << stored(host.sql).join(", ").toStdString();

        QQuickItem *search = waitForShownItem(window, host.search);
        ASSERT_TRUE(search);
        search->setProperty("text", QStringLiteral("name3"));
        ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
        EXPECT_TRUE(handles().empty()) << "a filtered list is not reordered";
        window->hide();
    }
}

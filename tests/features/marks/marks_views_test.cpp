// The marks views loaded and driven as a user would: the marks tab's highlight rows, the detail and note
// sheets, the share card, swipe to delete and the bookmark sheet's highlight filters.
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_qml.h"
#include "features/marks/data/marks_store.h"
#include "features/marks/presentation/highlight_views.h"
#include "features/marks/presentation/marks_qml.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"
#include "shared/components/ui_switches.h"
#include "support/design_system_qml.h"
#include "support/database_closer.h"
#include "support/fake_http_server.h"
#include "support/kept_place.h"
#include "support/qml_fixture.h"
#include "support/quick_clicks.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/sheet_sizes.h"
#include "support/wait_until.h"


#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// "Ash drifted …" is highlight 3's chapter: it has no snippet, so its passage is cut from this text.
const QString kChapter = QStringLiteral("Ash drifted over the water like slow snow. The keeper stood at the rail.");
constexpr int kStart = 43;
constexpr int kEnd = 72;

class MarksViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        // The program's style, so that the views are laid out with its insets and paddings.
        registerDesignSystemQml();
        registerMarksQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(ChapterStorage::init());
        UiSwitches::instance().setAnimationsDisabled(true);
        const QString path = runTask(ChapterStorage::write(QStringLiteral("veyl"), 2, kChapter));
        exec(QStringLiteral("INSERT INTO novels (novel_key, title, cover_url, author, added_at, last_read_at) VALUES "
                            "('veyl', 'The Lantern Keeper', '', 'Ida Marr', 0, 0)"));
        exec(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at, content_path) VALUES "
                            "('veyl', 0, 'The Harbour Light', 0, ''), ('veyl', 2, 'Ash', 0, ?)"),
             {path});
        const QString hl = QStringLiteral("INSERT INTO highlights (id, novel_key, chapter_idx, start_offset, end_offset, "
                                          "color, note, created_at, snippet, uuid) VALUES (?,?,?,?,?,?,?,?,?,?)");
        exec(hl, {qint64(1), QStringLiteral("veyl"), qint64(0), qint64(0), qint64(20), QStringLiteral("gold"), QString(),
                  qint64(100), QStringLiteral("The lamp had\n\tburned."), QStringLiteral("u1")});
        exec(hl, {qint64(3), QStringLiteral("veyl"), qint64(2), qint64(kStart), qint64(kEnd), QStringLiteral("rose"),
                  QStringLiteral("Who?"), qint64(300), QString(), QStringLiteral("u3")});
        // Its chapter has no stored text and its offsets lie past any text.
        exec(hl, {qint64(4), QStringLiteral("veyl"), qint64(0), qint64(900), qint64(950), QStringLiteral("blue"),
                  QString(), qint64(200), QStringLiteral("kept words"), QStringLiteral("u4")});
    }
    void TearDown() override
    {
        // The views go first, then the database closes, as at the application's exit.
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        runTask(DatabaseService::instance().db().run([sql, args](SqlConnection &c) { c.execute(sql, args); }));
    }
    SqlValue value(const QString &sql)
    {
        return runTask(DatabaseService::instance().db().run([sql](SqlConnection &c) { return c.selectValue(sql); }));
    }
    QQuickWindow *show(const QByteArray &body)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport QtQuick.Controls\nimport Velmora.Marks\nimport Velmora.Theme\n"
            "Window { width: 800; height: 900; visible: true; color: AppColors.background\n" + body + "\n}"));
        EXPECT_TRUE(window);
        if (window)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        return window;
    }
    // Waits until an item of that name is in the window (popups included) and shown.
    QQuickItem *waitFor(QQuickWindow *window, const QString &name, int ms = kPatienceMs)
    {
        QQuickItem *found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = findItemByName(rootOf(window), name);
            return found && shownOnScreen(found);
        }, ms);
        return shown ? found : nullptr;
    }
    static QQuickItem *rootOf(QQuickWindow *window)
    {
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return root;
    }
    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }
    // Clicks the middle of an item once it has stopped moving (sheets grow and shrink around their lists and
    // stay centred, so what they hold moves for a moment after a change).
    static void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(item);
        QPointF last(-1e9, -1e9);
        for (int i = 0; i < 30; ++i) {
            const QPointF now = item->mapToScene(QPointF());
            if (now == last)
                break;
            last = now;
            QTest::qWait(60);
        }
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), button, {}, at.toPoint());
    }
    void openDetail(QQuickWindow *window, qint64 id)
    {
        QQuickItem *row = waitFor(window, QStringLiteral("hl-%1").arg(id));
        ASSERT_TRUE(row);
        click(row, Qt::RightButton);
        ASSERT_TRUE(waitFor(window, QStringLiteral("highlightDetailSheet")));
    }
    static const char *marksTab() { return "MarksScreen { anchors.fill: parent }"; }
};

// True when `item` is shown in the shared adaptive sheet (an ancestor names its sheet popup), not in a dialog of
// its own.
static bool inSharedSheet(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (p->property("sheetPopup").value<QObject *>())
            return true;
    return false;
}

TEST_F(MarksViews, RowsShowTheSnippetOnOneLineOrTheStoredChapterText)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    QQuickItem *withSnippet = waitFor(window, QStringLiteral("hl-1"));
    QQuickItem *fromFile = waitFor(window, QStringLiteral("hl-3"));
    ASSERT_TRUE(withSnippet && fromFile);
    EXPECT_EQ(textOf(findItemByName(withSnippet, QStringLiteral("highlightTilePassage"))), QStringLiteral("The lamp had burned."));
    QQuickItem *passage = findItemByName(fromFile, QStringLiteral("highlightTilePassage"));
    EXPECT_TRUE(waitUntil([&] { return textOf(passage) == kChapter.mid(kStart, kEnd - kStart); }))
        << textOf(passage).toStdString();
}

// The kind switcher is reached from the keyboard: Tab moves onto each segment, Space or Enter picks it.
TEST_F(MarksViews, TheKindSegmentsAreReachedByTabAndPickedByKeys)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    QQuickItem *screen = waitFor(window, QStringLiteral("marksScreen"));
    ASSERT_TRUE(screen);
    QObject *marksModel = screen->property("model").value<QObject *>();
    ASSERT_TRUE(marksModel);
    const struct { int segment; Qt::Key key; } picks[] = {{2, Qt::Key_Space}, {1, Qt::Key_Return}, {0, Qt::Key_Enter}};
    for (const auto &pick : picks) {
        SCOPED_TRACE(pick.segment);
        QQuickItem *segment = waitFor(window, QStringLiteral("marksKind-%1").arg(pick.segment));
        ASSERT_TRUE(segment);
        for (int i = 0; i < 12 && !segment->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(segment->hasActiveFocus());
        QTest::keyClick(window, pick.key);
        EXPECT_TRUE(waitUntil([&] { return marksModel->property("kind").toInt() == pick.segment; }));
    }
    marksModel->setProperty("kind", 0);
}

TEST_F(MarksViews, DetailSheetSavesTheNoteAsTypedAndDeletesOnlyWhenConfirmed)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    openDetail(window, 3);
    QQuickItem *passage = waitFor(window, QStringLiteral("detailPassage"));
    ASSERT_TRUE(passage);
    EXPECT_EQ(textOf(passage), kChapter.mid(kStart, kEnd - kStart));
    // The action row's tooltips, in order: share, change colour, copy, delete.
    const QStringList tips{"Share", "Change colour", "Copy text", "Delete"};
    const QStringList names{"detail-share", "detail-colour", "detail-copy", "detail-delete"};
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem *button = findItemByName(rootOf(window), names[i]);
        ASSERT_TRUE(button) << qPrintable(names[i]);
        EXPECT_EQ(button->property("tip").toString(), tips[i]);
    }

    // The save button shows only while the field differs from the saved note; the note is stored untrimmed.
    QQuickItem *field = waitFor(window, QStringLiteral("detailNoteField"));
    QQuickItem *save = findItemByName(rootOf(window), QStringLiteral("detailSaveNote"));
    ASSERT_TRUE(field && save);
    EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the note field is a filled field";
    EXPECT_FALSE(save->isVisible());
    field->setProperty("text", QStringLiteral("  Who waits?  "));
    EXPECT_TRUE(save->isVisible());
    field->setProperty("text", QStringLiteral("Who?"));
    EXPECT_FALSE(save->isVisible());
    field->setProperty("text", QStringLiteral("  Who waits?  "));
    click(save);
    EXPECT_TRUE(waitUntil([&] { return !save->isVisible(); }));
    EXPECT_EQ(std::get<QString>(value(QStringLiteral("SELECT note FROM highlights WHERE id = 3"))),
              QStringLiteral("  Who waits?  "));

    // Cancelling the question leaves the highlight; confirming soft-deletes it and closes the sheet.
    click(waitFor(window, QStringLiteral("detail-delete")));
    QQuickItem *confirm = waitFor(window, QStringLiteral("confirmDeleteHighlight"));
    ASSERT_TRUE(confirm);
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(400); // the question's closing transition
    settleUntil([&] { return isSqlNull(value(QStringLiteral("SELECT deleted_at FROM highlights WHERE id = 3"))); });
    EXPECT_TRUE(isSqlNull(value(QStringLiteral("SELECT deleted_at FROM highlights WHERE id = 3"))));
    ASSERT_TRUE(waitFor(window, QStringLiteral("highlightDetailSheet")));
    click(waitFor(window, QStringLiteral("detail-delete")));
    click(waitFor(window, QStringLiteral("confirmDeleteHighlight")));
    EXPECT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("highlightDetailSheet"), 200); }));
    EXPECT_FALSE(isSqlNull(value(QStringLiteral("SELECT deleted_at FROM highlights WHERE id = 3"))));
    EXPECT_EQ(std::get<QString>(value(QStringLiteral("SELECT note FROM highlights WHERE id = 3"))),
              QStringLiteral("  Who waits?  "));
    EXPECT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("hl-3"), 200); }));
}

TEST_F(MarksViews, PastTheStoredTextTheDetailSaysNotCachedCopiesNothingAndSharesTheSnippet)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    openDetail(window, 4);
    EXPECT_TRUE(waitFor(window, QStringLiteral("detailNotCached")));

    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    click(waitFor(window, QStringLiteral("detail-copy")));
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.last().at(1).toString(), L10n::readerNothingToCopy());

    click(waitFor(window, QStringLiteral("detail-share")));
    QQuickItem *card = waitFor(window, QStringLiteral("highlightShareCard"));
    ASSERT_TRUE(card);
    const QVariantMap data = card->property("cardData").toMap();
    EXPECT_EQ(data.value(QStringLiteral("quote")).toString(), QStringLiteral("kept words"));
    EXPECT_EQ(data.value(QStringLiteral("title")).toString(), QStringLiteral("The Lantern Keeper"));
    EXPECT_EQ(data.value(QStringLiteral("author")).toString(), QStringLiteral("Ida Marr"));
}

TEST_F(MarksViews, TheDetailSheetSharesAndRecoloursTheHighlightAsEditedInIt)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    openDetail(window, 3);
    const auto colour = [&] { return std::get<QString>(value(QStringLiteral("SELECT color FROM highlights WHERE id = 3"))); };
    // Opens the colour choice, notes which colour it starts from, and picks `key`.
    QString shown;
    const auto pick = [&](const QString &key) {
        click(waitFor(window, QStringLiteral("detail-colour")));
        QQuickItem *picker = waitFor(window, QStringLiteral("highlightColourSheet"));
        ASSERT_TRUE(picker);
        shown = picker->property("current").toString();
        click(waitFor(window, QStringLiteral("swatch-") + key));
        ASSERT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("highlightColourSheet"), 200); }));
    };
    // Rose to green, then back to rose in the same opening: the second choice starts from green.
    pick(QStringLiteral("green"));
    EXPECT_EQ(shown, QStringLiteral("rose"));
    ASSERT_TRUE(waitUntil([&] { return colour() == QStringLiteral("green"); }));
    pick(QStringLiteral("rose"));
    EXPECT_EQ(shown, QStringLiteral("green"));
    EXPECT_TRUE(waitUntil([&] { return colour() == QStringLiteral("rose"); })) << colour().toStdString();

    // A note saved here goes on the card shared next.
    QQuickItem *field = waitFor(window, QStringLiteral("detailNoteField"));
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("Who keeps the lamp?"));
    QQuickItem *save = findItemByName(rootOf(window), QStringLiteral("detailSaveNote"));
    click(save);
    ASSERT_TRUE(waitUntil([&] { return !save->isVisible(); }));
    click(waitFor(window, QStringLiteral("detail-share")));
    QQuickItem *card = waitFor(window, QStringLiteral("highlightShareCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("cardData").toMap().value(QStringLiteral("note")).toString(),
              QStringLiteral("Who keeps the lamp?"));
}

TEST_F(MarksViews, TheShareButtonRendersTheCardOnceAtThreeTimesItsSize)
{
    int deliveries = 0;
    QString offered;
    QTemporaryDir downloads;
    ExportedFiles::setDownloadsDirectory(downloads.path());
    ExportedFiles::setSaveDialog([&](QString name, QString folder, QString) -> QCoro::Task<std::optional<QString>> {
        ++deliveries;
        offered = name;
        co_return folder + QStringLiteral("/") + name;
    });
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showHighlightShare(contentItem, "
                                "{ quote: 'The keeper stood at the rail.', title: 'The Lantern Keeper', author: '', "
                                "chapterIdx: 2, color: '#D4A574', chapterLabel: 'Ch. 3', note: '', cover: '' })");
    ASSERT_TRUE(window);
    QQuickItem *button = waitFor(window, QStringLiteral("shareImageButton"));
    ASSERT_TRUE(button);
    // The button's face is drawn the whole 52 high, not within the control style's insets.
    const auto *face = button->property("background").value<QQuickItem *>();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->height(), 52);
    click(button);
    // A second press at once, while the first share is on its way.
    const QPoint middle = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(waitUntil([&] { return deliveries > 0 && button->isEnabled(); }));
    QTest::qWait(100);
    settleUntil([&] { return deliveries == 1; });
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(offered, QStringLiteral("velmora_reading_recap.png"));
    EXPECT_EQ(QImageReader(downloads.filePath(offered)).size(), QSize(1080, 1350));
    // The saved file is told on the share page itself, which lies over the window's snack bar.
    QQuickItem *snack = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        snack = findItemByName(rootOf(window), QStringLiteral("appSnackBar"));
        return snack && snack->property("message").toString().startsWith(QStringLiteral("Saved to "));
    }));
    // The card goes out with the shared cards' caption, as the reading recap does.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("My reading recap on Velmora\n")));
    ExportedFiles::setSaveDialog({});
    ExportedFiles::setDownloadsDirectory(std::nullopt);
}

TEST_F(MarksViews, TheReadersShareQuotesTheShownWordsElseTheSnippetElseTheStoredText)
{
    const auto item = [](qint64 id, int chapter, int start, int end, const QString &snippet) {
        return QVariantMap{{"id", id}, {"novelKey", "veyl"}, {"chapterIdx", chapter}, {"startOffset", start},
                           {"endOffset", end}, {"snippet", snippet}, {"color", "rose"}, {"note", ""}};
    };
    struct Case {
        QVariantMap item;
        std::optional<QString> shown;
        QString quote;
    };
    const QList<Case> cases = {
        // On screen the words shown win over a snippet that says otherwise.
        {item(1, 0, 0, 20, QStringLiteral("The lamp had burned.")), QStringLiteral("  The lamp burned low. "),
         QStringLiteral("The lamp burned low.")},
        // Off screen (nothing shown): the snippet, trimmed, before the stored chapter text.
        {item(3, 2, kStart, kEnd, QStringLiteral(" stored snippet ")), QString(), QStringLiteral("stored snippet")},
        {item(3, 2, kStart, kEnd, QString()), QString(), kChapter.mid(kStart, kEnd - kStart)},
        // Outside the reader: the stored chapter text first.
        {item(3, 2, kStart, kEnd, QStringLiteral("stored snippet")), std::nullopt, kChapter.mid(kStart, kEnd - kStart)},
    };
    for (const Case &c : cases) {
        const std::optional<QVariantMap> data = runTask(highlightShareDataFor(c.item, c.shown));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->value(QStringLiteral("quote")).toString(), c.quote);
    }
    EXPECT_FALSE(runTask(highlightShareDataFor(item(4, 0, 900, 950, QString()), QString())));
}

TEST_F(MarksViews, ShareWaitsForACoverStillOnItsWayButNotForever)
{
    // A red cover from a slow server is in the picture (its thumbnail at 26 + 20, 26 + 28 of the card, three
    // times over); one that never comes is left out once the wait is over.
    QImage red(60, 80, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    QByteArray redPng;
    QBuffer out(&redPng);
    out.open(QIODevice::WriteOnly);
    red.save(&out, "PNG");
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/slow.png"), [&](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text(redPng, 200, "image/png");
        reply.delayMs = 700;
        return reply;
    });
    server.route("GET", QStringLiteral("/never.png"), [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    struct Case {
        const char *path;
        bool coverDrawn;
    };
    for (const Case c : {Case{"slow.png", true}, Case{"never.png", false}}) {
        SCOPED_TRACE(c.path);
        QImage delivered;
        QTemporaryDir downloads;
        ExportedFiles::setDownloadsDirectory(downloads.path());
        ExportedFiles::setSaveDialog([](QString name, QString folder, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(folder + QStringLiteral("/") + name);
        });
        const QString cover = server.origin() + QString::fromLatin1(c.path);
        QQuickWindow *window = show(QByteArray("Component.onCompleted: { const s = MarksSheets.showHighlightShare(contentItem, "
                                               "{ quote: 'The keeper stood at the rail.', title: 'T', author: '', "
                                               "chapterIdx: 2, color: '#D4A574', note: '', cover: '")
                                    + cover.toUtf8() + "' }); s.coverWait = 1500 }");
        ASSERT_TRUE(window);
        QQuickItem *button = waitFor(window, QStringLiteral("shareImageButton"));
        ASSERT_TRUE(button);
        click(button);
        ASSERT_TRUE(waitUntil([&] {
            delivered = QImage(downloads.filePath(QStringLiteral("velmora_reading_recap.png")));
            return !delivered.isNull();
        }));
        const QColor thumb = delivered.pixelColor(46 * 3, 54 * 3);
        if (c.coverDrawn) {
            EXPECT_GT(thumb.red(), 150);
            EXPECT_LT(thumb.green(), 80);
        } else {
            EXPECT_LT(thumb.red(), 120);
        }
        window->hide();
    }
    ExportedFiles::setSaveDialog({});
    ExportedFiles::setDownloadsDirectory(std::nullopt);
}

// The detail is the centred sheet dialog, six tenths of the window high, with nothing to drag; the passage and
// the note scroll inside it while its actions stay in view.
TEST_F(MarksViews, TheDetailSheetIsTheCentredDialogSixTenthsOfTheWindowHigh)
{
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showHighlightDetail(contentItem, { id: 3, "
                                "novelKey: 'veyl', chapterIdx: 2, startOffset: 43, endOffset: 72, color: 'rose', "
                                "note: '', chapterTitle: 'Ash' })");
    ASSERT_TRUE(window);
    QQuickItem *sheet = waitFor(window, QStringLiteral("highlightDetailSheet"));
    ASSERT_TRUE(sheet);
    QObject *popup = sheetShowing(sheet);
    EXPECT_EQ(offCentre(popup), "");
    EXPECT_NEAR(sheet->height(), std::round(0.6 * popup->property("roomHeight").toReal()), 1);
    EXPECT_FALSE(waitFor(window, QStringLiteral("sheetDragHandle"), 100));
    EXPECT_TRUE(waitFor(window, QStringLiteral("detailBody")));
    QQuickItem *open = waitFor(window, QStringLiteral("detailOpen"));
    ASSERT_TRUE(open);
    EXPECT_LE(open->mapToScene(QPointF(0, open->height())).y(),
              popup->property("y").toReal() + popup->property("height").toReal() + 0.5);
}

TEST(HighlightCardFit, APassageTakesTheLargestSizeThatFitsElseIsShortenedInItsMiddle)
{
    HighlightShareModel model;
    const QVariantMap shortFit = model.fitPassage(QStringLiteral("A short line."), QStringLiteral("Sans"), 308, 200);
    EXPECT_EQ(shortFit.value(QStringLiteral("size")).toDouble(), 21);
    EXPECT_EQ(shortFit.value(QStringLiteral("text")).toString(), QStringLiteral("A short line."));
    EXPECT_EQ(shortFit.value(QStringLiteral("maxLines")).toInt(), 1);

    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("word%1").arg(i);
    const QVariantMap longFit = model.fitPassage(words.join(QLatin1Char(' ')), QStringLiteral("Sans"), 308, 200);
    EXPECT_EQ(longFit.value(QStringLiteral("size")).toDouble(), 12);
    const QString text = longFit.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("word0 "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" word399"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" [\u2026] ")));
    EXPECT_LE(longFit.value(QStringLiteral("maxLines")).toInt() * 12 * 1.45, 200);

    // Over paragraphs every line counts, the blank one between them too: a fitted passage is never cut off at
    // its end by a line limit that left them out.
    const QVariantMap paragraphs =
        model.fitPassage(QStringLiteral("One.\n\nTwo.\n\nThree."), QStringLiteral("Sans"), 308, 400);
    EXPECT_EQ(paragraphs.value(QStringLiteral("maxLines")).toInt(), 5);
    EXPECT_EQ(paragraphs.value(QStringLiteral("size")).toDouble(), 21);

    // Without a finite box the whole passage shows at 21.
    EXPECT_EQ(model.fitPassage(QStringLiteral("x"), QStringLiteral("Sans"), qInf(), 10).value(QStringLiteral("size")).toDouble(), 21);
}

TEST_F(MarksViews, TheNoteSheetSavesTrimmedAndOnlyARealChange)
{
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showHighlightNoteSheet(contentItem, "
                                "{ id: 1, novelKey: 'veyl', chapterIdx: 0, note: 'Old', snippet: 'x' })");
    ASSERT_TRUE(window);
    QQuickItem *field = waitFor(window, QStringLiteral("highlightNoteField"));
    QQuickItem *save = waitFor(window, QStringLiteral("highlightNoteSave"));
    ASSERT_TRUE(field && save);
    EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the note field is a filled field";
    field->setProperty("text", QStringLiteral("  Old \n"));
    EXPECT_FALSE(save->isEnabled());
    field->setProperty("text", QStringLiteral("  New note \n"));
    EXPECT_TRUE(save->isEnabled());
    click(save);
    EXPECT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("highlightNoteSheet"), 200); }));
    EXPECT_EQ(std::get<QString>(value(QStringLiteral("SELECT note FROM highlights WHERE id = 1"))), QStringLiteral("New note"));
}

TEST_F(MarksViews, ASwipedRowIsDeletedOnlyWhenConfirmed)
{
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    const auto swipe = [&](QQuickItem *row) {
        const QPoint from = row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int dx = 20; dx <= int(row->width() * 0.6); dx += 20)
            QTest::mouseMove(window, from - QPoint(dx, 0), 10);
        QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(int(row->width() * 0.6), 0), 10);
    };
    QQuickItem *row = waitFor(window, QStringLiteral("hl-1"));
    ASSERT_TRUE(row);
    swipe(row);
    ASSERT_TRUE(waitFor(window, QStringLiteral("confirmDeleteHighlight")));
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(400); // the question's closing transition
    EXPECT_TRUE(waitUntil([&] { return row->childItems().size() > 1 && row->childItems().at(1)->x() == 0; }));
    EXPECT_TRUE(isSqlNull(value(QStringLiteral("SELECT deleted_at FROM highlights WHERE id = 1"))));

    swipe(row);
    click(waitFor(window, QStringLiteral("confirmDeleteHighlight")));
    EXPECT_TRUE(waitUntil([&] { return !isSqlNull(value(QStringLiteral("SELECT deleted_at FROM highlights WHERE id = 1"))); }));
}

// A chapter note row, in the bookmark sheet's notes tab and in the marks tab, is swiped away only when the
// question is answered Delete; Escape springs it back and keeps the note.
TEST_F(MarksViews, AChapterNoteRowIsSwipedAwayOnlyWhenConfirmed)
{
    QObject *marksModel = nullptr; // the marks tab keeps the kind it shows: set back to highlights at the end
    const struct {
        const char *name;
        QByteArray body;
        std::function<void(QQuickWindow *)> showNotes;
    } roads[] = {
        {"bookmark sheet", "Component.onCompleted: MarksSheets.openBookmarksOutsideReader(contentItem, 'veyl')",
         [this](QQuickWindow *window) {
             QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
             ASSERT_TRUE(tabs);
             tabs->setProperty("currentIndex", 2);
         }},
        {"marks tab", marksTab(),
         [this, &marksModel](QQuickWindow *window) {
             QQuickItem *screen = waitFor(window, QStringLiteral("marksScreen"));
             ASSERT_TRUE(screen);
             marksModel = screen->property("model").value<QObject *>();
             ASSERT_TRUE(marksModel);
             marksModel->setProperty("kind", 2);
         }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        exec(QStringLiteral("DELETE FROM chapter_notes"));
        exec(QStringLiteral("INSERT INTO chapter_notes (id, novel_key, chapter_idx, body, created_at) VALUES "
                            "(7, 'veyl', 2, 'Who keeps the light?', 100)"));
        QQuickWindow *window = show(road.body);
        ASSERT_TRUE(window);
        road.showNotes(window);
        QQuickItem *row = waitFor(window, QStringLiteral("chapter-note-7"));
        ASSERT_TRUE(row);
        const auto swipe = [&] {
            const QPoint from = row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int dx = 20; dx <= int(row->width() * 0.6); dx += 20)
                QTest::mouseMove(window, from - QPoint(dx, 0), 10);
            QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(int(row->width() * 0.6), 0), 10);
        };
        swipe();
        ASSERT_TRUE(waitFor(window, QStringLiteral("chapterNoteTileDelete")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(400); // the question's closing transition
        EXPECT_TRUE(waitUntil([&] { return row->childItems().size() > 1 && row->childItems().at(1)->x() == 0; }));
        EXPECT_TRUE(isSqlNull(value(QStringLiteral("SELECT deleted_at FROM chapter_notes WHERE id = 7"))));

        swipe();
        click(waitFor(window, QStringLiteral("chapterNoteTileDelete")));
        EXPECT_TRUE(waitUntil([&] { return !isSqlNull(value(QStringLiteral("SELECT deleted_at FROM chapter_notes WHERE id = 7"))); }));
        window->hide();
    }
    if (marksModel)
        marksModel->setProperty("kind", 0);
}

TEST_F(MarksViews, BookmarkSheetFiltersHighlightsByColourAndNote)
{
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.openBookmarksOutsideReader(contentItem, 'veyl')");
    ASSERT_TRUE(window);
    QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
    ASSERT_TRUE(tabs);
    // Shown as the desktop's centred dialog, the sheet draws no drag handle above its tabs.
    QQuickItem *handle = findItemByName(rootOf(window), QStringLiteral("bookmarkSheetHandle"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->height(), 0);
    tabs->setProperty("currentIndex", 1);
    auto *list = waitFor(window, QStringLiteral("sheetHighlightList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 3; }));
    click(waitFor(window, QStringLiteral("notePill")));
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
    click(waitFor(window, QStringLiteral("clearFilters")));
    click(waitFor(window, QStringLiteral("colourPill")));
    QTest::qWait(400); // the picker's opening transition
    QQuickItem *blue = waitFor(window, QStringLiteral("filterColour-blue"));
    ASSERT_TRUE(blue);
    EXPECT_TRUE(inSharedSheet(blue)) << "the colour choice is the shared sheet, not a popup of its own";
    EXPECT_EQ(blue->property("color").value<QColor>().rgba(), 0x607FA8D4u) << "filled with the key's colour as stored";
    click(blue);
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }));
    QTest::qWait(400); // the picker's closing transition, while it still takes the pointer
    // A tap on a row shows its detail.
    click(waitFor(window, QStringLiteral("hl-4")));
    EXPECT_TRUE(waitFor(window, QStringLiteral("highlightDetailSheet")));
}


// In the reader the sheet's header buttons carry their icons and read as the catalogue writes them; a click on
// "Add here" adds the place and the sheet stays open.
TEST_F(MarksViews, InTheReaderTheSheetAddsABookmarkHereAndOffersThisChaptersNote)
{
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showReaderBookmarkSheet(contentItem, "
                                "{familyKey: 'veyl', chapterIdx: 2, progress: 0.456, chapterTitle: 'Ash'})");
    ASSERT_TRUE(window);
    QQuickItem *add = waitFor(window, QStringLiteral("addBookmarkHere"));
    ASSERT_TRUE(add);
    QQuickItem *label = findItemByName(add, QStringLiteral("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(textOf(label), "Add here");
    EXPECT_EQ(label->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    EXPECT_EQ(add->property("glyph").toString(), "bookmark_add");
    click(add);
    EXPECT_TRUE(waitUntil([&] {
        return value(QStringLiteral("SELECT label FROM bookmarks WHERE novel_key = 'veyl' AND chapter_idx = 2"))
            == SqlValue(QStringLiteral("Ash \u2013 46%"));
    }));
    EXPECT_TRUE(waitFor(window, QStringLiteral("bookmarkSheet")));

    QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
    ASSERT_TRUE(tabs);
    tabs->setProperty("currentIndex", 2);
    QQuickItem *note = waitFor(window, QStringLiteral("chapterNoteButton"));
    ASSERT_TRUE(note);
    EXPECT_EQ(textOf(findItemByName(note, QStringLiteral("label"))), "Note for this chapter");
    EXPECT_EQ(note->property("glyph").toString(), "note_add");
}


// The reader's sheet, opened twice: the chapter pill names the chapter in full, the row menu's entries carry
// their icons, the rename dialog holds its field and counter, and only once the sheet has closed does the reader
// read its chapter's highlights again (a recolour made in the sheet is then drawn).
TEST_F(MarksViews, TheReaderSheetRefreshesTheReadersHighlightsOnceClosed)
{
    exec(QStringLiteral("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid) "
                        "VALUES ('veyl', 2, 0.5, 'Fifteen letters', 1700000000, 'b1')"));
    QQuickWindow *window = show("property int refreshed: 0\n"
                                "property var reader: ({ navigation: { refreshHighlights: function () { refreshed++ },"
                                " jumpToMark: function () {} } })\n"
                                "function openSheet() { return MarksSheets.showReaderBookmarkSheet(contentItem, "
                                "{familyKey: 'veyl', chapterIdx: 2, progress: 0.4, chapterTitle: 'Ash', controller: reader}) }");
    ASSERT_TRUE(window);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QMetaObject::invokeMethod(window, "openSheet");
        QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->property("currentIndex").toInt(), 0) << "the sheet opens on its bookmarks tab";

        // The row menu: Rename and Delete, each with its icon.
        click(waitFor(window, QStringLiteral("bookmarkMore")));
        QQuickItem *rename = waitFor(window, QStringLiteral("renameBookmarkEntry"));
        QQuickItem *remove = waitFor(window, QStringLiteral("deleteBookmarkEntry"));
        ASSERT_TRUE(rename && remove);
        EXPECT_EQ(textOf(findItemByName(rename, QStringLiteral("entryIcon"))), "edit");
        EXPECT_EQ(textOf(findItemByName(remove, QStringLiteral("entryIcon"))), "delete");
        QQuickItem *renameText = findItemByName(rename, QStringLiteral("entryText"));
        ASSERT_TRUE(renameText);
        EXPECT_FALSE(renameText->property("truncated").toBool()) << "the entry reads in full";
        QTest::qWait(300); // the menu's opening transition
        click(rename);
        QQuickItem *field = waitFor(window, QStringLiteral("bookmarkNameField"));
        QQuickItem *counter = waitFor(window, QStringLiteral("bookmarkNameCounter"));
        ASSERT_TRUE(field && counter);
        EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the name field is a filled field";
        // The field takes the label once the dialog has opened.
        EXPECT_TRUE(waitUntil([&] { return textOf(counter) == "15/100"; })) << textOf(counter).toStdString();
        // The field's label stays in sight above the name it holds.
        QQuickItem *label = waitFor(window, QStringLiteral("bookmarkNameLabel"));
        ASSERT_TRUE(label);
        EXPECT_EQ(textOf(label), "Bookmark name");
        EXPECT_TRUE(label->isVisible());
        EXPECT_LT(label->mapToScene(QPointF(0, label->height())).y(), field->mapToScene(QPointF(0, field->height() / 2)).y());
        // The dialog's own frame: the popup item that holds its content.
        QQuickItem *frame = field->parentItem()->parentItem();
        ASSERT_TRUE(frame);
        const qreal right = frame->mapToScene(QPointF(frame->width(), 0)).x();
        const auto rightOf = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
        EXPECT_TRUE(waitUntil([&] { return rightOf(field) <= right && rightOf(counter) <= right; }))
            << rightOf(field) << " " << rightOf(counter) << " " << right;
        EXPECT_GT(field->width(), 200);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !field->isVisible(); }));

        // The chapter pill reads the short chapter label with its number.
        tabs->setProperty("currentIndex", 1);
        QQuickItem *pill = waitFor(window, QStringLiteral("chapterPill"));
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->property("label").toString(), "All chapters") << "every opening starts unfiltered";
        click(pill);
        QTest::qWait(300);
        EXPECT_TRUE(inSharedSheet(waitFor(window, QStringLiteral("chapterChoice2"))));
        click(waitFor(window, QStringLiteral("chapterChoice2")));
        EXPECT_TRUE(waitUntil([&] { return pill->property("label").toString() == "Ch 3"; }))
            << pill->property("label").toString().toStdString();

        EXPECT_EQ(window->property("refreshed").toInt(), round - 1) << "nothing is read again while the sheet is open";
        QTest::qWait(300);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return window->property("refreshed").toInt() == round; }));
        EXPECT_TRUE(waitUntil([&] { return !findItemByName(rootOf(window), QStringLiteral("bookmarkSheet")); }));
    }
}


// The notebook reached from the reader's sheet (which has closed by then) opens a highlight by moving that
// reader, twice over.
TEST_F(MarksViews, TheNotebookOpenedFromTheReadersSheetMovesTheOpenReader)
{
    QQuickWindow *window = show("property var jumped: []\n"
                                "property var reader: ({ navigation: { refreshHighlights: function () {},"
                                " jumpToMark: function (idx, pct, hl) { jumped = jumped.concat([[idx, hl]]) } } })\n"
                                "property var notebookArgs: null\n"
                                "function openSheet() { MarksSheets.showReaderBookmarkSheet(contentItem, "
                                "{familyKey: 'veyl', chapterIdx: 2, progress: 0.4, chapterTitle: 'Ash', controller: reader}) }\n"
                                "Loader { anchors.fill: parent; active: !!notebookArgs\n"
                                "  sourceComponent: NotebookScreen { args: notebookArgs } }");
    ASSERT_TRUE(window);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        window->setProperty("notebookArgs", QVariant());
        QMetaObject::invokeMethod(window, "openSheet");
        QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
        ASSERT_TRUE(tabs);
        tabs->setProperty("currentIndex", 1);
        const qsizetype pages = AppRouter::instance().entries(AppRouter::kRootStack).size();
        click(waitFor(window, QStringLiteral("notebookButton")));
        ASSERT_TRUE(waitUntil([&] { return AppRouter::instance().entries(AppRouter::kRootStack).size() > pages; }));
        ASSERT_TRUE(waitUntil([&] { return !findItemByName(rootOf(window), QStringLiteral("bookmarkSheet")); }))
            << "the sheet closes as the notebook opens";
        // The notebook page as the router builds it from the pushed location and its extra argument.
        const QVariantMap page = AppRouter::instance().entries(AppRouter::kRootStack).last().toMap();
        EXPECT_EQ(page.value(QStringLiteral("screen")).toString(), "NotebookScreen");
        window->setProperty("notebookArgs", page.value(QStringLiteral("args")));
        QQuickItem *entry = waitFor(window, QStringLiteral("nb-hl-3"));
        ASSERT_TRUE(entry);
        click(entry, Qt::RightButton);
        click(waitFor(window, QStringLiteral("detailOpen")));
        EXPECT_TRUE(waitUntil([&] { return window->property("jumped").toList().size() == round; }))
            << "the open reader is moved, not a second one opened";
        const QVariantList last = window->property("jumped").toList().value(round - 1).toList();
        EXPECT_EQ(last.value(0).toInt(), 2);
        EXPECT_EQ(last.value(1).toInt(), kStart);
        QTest::qWait(400); // the detail sheet's closing transition
    }
}

// A notebook entry: the passage and the note, or the invitation to add one; a mark not yet placed in this copy
// says so. The section heading already names the chapter, so the entry does not repeat it.
TEST_F(MarksViews, NotebookEntriesInviteANoteAndTellAMarkNotFoundInThisCopy)
{
    exec(QStringLiteral("UPDATE highlights SET text_rev = 'r2' WHERE id = 4"));
    QQuickWindow *window = show("NotebookScreen { anchors.fill: parent; args: ({ novelKey: 'veyl' }) }");
    ASSERT_TRUE(window);
    QQuickItem *plain = waitFor(window, QStringLiteral("nb-hl-1"));
    QQuickItem *noted = waitFor(window, QStringLiteral("nb-hl-3"));
    QQuickItem *away = waitFor(window, QStringLiteral("nb-hl-4"));
    ASSERT_TRUE(plain && noted && away);
    EXPECT_EQ(textOf(findItemByName(plain, QStringLiteral("noteLine"))), "+ Add note");
    EXPECT_EQ(textOf(findItemByName(noted, QStringLiteral("noteLine"))), "Who?");
    QQuickItem *notFound = findItemByName(away, QStringLiteral("unanchoredLine"));
    ASSERT_TRUE(notFound);
    EXPECT_TRUE(notFound->isVisible());
    EXPECT_EQ(textOf(notFound), "Not found in your copy of this book");
    EXPECT_FALSE(findItemByName(plain, QStringLiteral("unanchoredLine"))->isVisible());
    QQuickItem *chip = waitFor(window, QStringLiteral("notebookChapterChip"));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(findItemByName(chip, QStringLiteral("chipIcon")));
    // The chapter filter is chosen in a dialog: all chapters checked first, then a chapter narrows the page.
    click(chip);
    QQuickItem *all = waitFor(window, QStringLiteral("chapterChoice-1"));
    ASSERT_TRUE(all);
    EXPECT_TRUE(inSharedSheet(all)) << "the chapter choice is the shared sheet, not a popup of its own";
    EXPECT_TRUE(findItemByName(all, QStringLiteral("check"))->isVisible());
    click(waitFor(window, QStringLiteral("chapterChoice2")));
    EXPECT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("nb-hl-1"), 200); }));
    EXPECT_TRUE(waitFor(window, QStringLiteral("nb-hl-3")));
    QTest::qWait(400); // the dialog's closing transition
    // The export menu's one entry carries its notes icon.
    click(waitFor(window, QStringLiteral("notebookExport")));
    QQuickItem *entry = waitFor(window, QStringLiteral("exportMarkdown"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(textOf(findItemByName(entry, QStringLiteral("exportMarkdownIcon"))), "notes");
}

// A secondary click on a notebook entry opens the detail sheet alone; a plain click the note sheet alone.
TEST_F(MarksViews, ANotebookEntryOpensOneSheetForEachButton)
{
    QQuickWindow *window = show("NotebookScreen { anchors.fill: parent; args: ({ novelKey: 'veyl' }) }");
    ASSERT_TRUE(window);
    QQuickItem *entry = waitFor(window, QStringLiteral("nb-hl-1"));
    ASSERT_TRUE(entry);
    click(entry, Qt::RightButton);
    ASSERT_TRUE(waitFor(window, QStringLiteral("highlightDetailSheet")));
    QTest::qWait(400); // room for a second sheet to appear
    EXPECT_FALSE(waitFor(window, QStringLiteral("highlightNoteSheet"), 200));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !waitFor(window, QStringLiteral("highlightDetailSheet"), 200); }));
    QTest::qWait(400); // the sheet's closing transition
    click(entry);
    ASSERT_TRUE(waitFor(window, QStringLiteral("highlightNoteSheet")));
    QTest::qWait(400);
    EXPECT_FALSE(waitFor(window, QStringLiteral("highlightDetailSheet"), 200));
}

// "/notebook" typed or restored without its key: the empty notebook, not a spinner that never ends.
TEST_F(MarksViews, ANotebookWithoutAnOwnerShowsTheEmptyState)
{
    QQuickWindow *window = show("NotebookScreen { anchors.fill: parent; args: ({}) }");
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitUntil([&] { return shownWithText(window->contentItem(), QStringLiteral("No highlights yet")) != nullptr; }));
}

// The note editor's field is a filled field; its delete and go-to-chapter actions carry their icons beside their words.
TEST_F(MarksViews, TheNoteEditorIsFilledAndItsActionsCarryTheirIcons)
{
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES ('veyl', 2, 'Ash', 0)"));
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showChapterNoteSheet(contentItem, 2, 'Ash', 'veyl', "
                                "function () {})");
    ASSERT_TRUE(window);
    QQuickItem *remove = waitFor(window, QStringLiteral("chapterNoteDelete"));
    QQuickItem *go = waitFor(window, QStringLiteral("chapterNoteGoTo"));
    ASSERT_TRUE(remove && go);
    EXPECT_EQ(textOf(findItemByName(remove, QStringLiteral("actionIcon"))), "delete_outline");
    EXPECT_EQ(textOf(findItemByName(go, QStringLiteral("actionIcon"))), "arrow_forward");
    QQuickItem *field = waitFor(window, QStringLiteral("noteField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the chapter note field is a filled field";
}

// A press on the dimmed window beside the note editor closes it at once while nothing changed; with unsaved
// text it asks first: keep editing stays, discard closes and stores nothing.
TEST_F(MarksViews, APressBesideTheNoteEditorClosesItOrAsksFirstWhenChanged)
{
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES ('veyl', 2, 'Ash', 0)"));
    QQuickWindow *window = show("function openNote() { MarksSheets.showChapterNoteSheet(contentItem, 2, 'Ash', 'veyl') }");
    ASSERT_TRUE(window);
    const QPoint beside(6, 6);
    const auto open = [&] {
        QMetaObject::invokeMethod(window, "openNote");
        QQuickItem *field = waitFor(window, QStringLiteral("noteField"));
        EXPECT_TRUE(field && QTest::qWaitFor([&] { return textOf(field) == "Ash"; }, kPatienceMs));
        return field;
    };
    const auto gone = [&] {
        const bool closed = QTest::qWaitFor(
            [&] { return !findItemByName(rootOf(window), QStringLiteral("chapterNoteSheet")); }, kPatienceMs);
        // The closed sheet's popup goes with the next deferred deletions; the next one is a new sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        return closed;
    };

    ASSERT_TRUE(open());
    QTest::mouseClick(window, Qt::LeftButton, {}, beside);
    EXPECT_TRUE(gone()) << "an unchanged note closes at a press beside it";

    QPointer<QQuickItem> field = open();
    ASSERT_TRUE(field);
    click(field);

    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    for (const QChar c : QStringLiteral(" and salt"))
        QTest::keyClick(window, c.toLatin1());
    ASSERT_EQ(textOf(field), "Ash and salt");
    QTest::mouseClick(window, Qt::LeftButton, {}, beside);
    QQuickItem *keep = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (keep = shownWithText(rootOf(window), QStringLiteral("Keep editing"))); },
                                kPatienceMs));
    click(keep);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownWithText(rootOf(window), QStringLiteral("Keep editing")); },
                                kPatienceMs));
    QTest::qWait(200);
    EXPECT_TRUE(findItemByName(rootOf(window), QStringLiteral("chapterNoteSheet"))) << "keep editing stays";
    EXPECT_EQ(textOf(field), "Ash and salt");

    QTest::mouseClick(window, Qt::LeftButton, {}, beside);
    QQuickItem *discard = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (discard = shownWithText(rootOf(window), QStringLiteral("Discard"))); },
                                kPatienceMs));
    click(discard);
    EXPECT_TRUE(gone()) << "discard closes the editor";
    EXPECT_EQ(std::get<QString>(
                  value(QStringLiteral("SELECT body FROM chapter_notes WHERE novel_key = 'veyl' AND chapter_idx = 2"))),
              "Ash");
}

// The note field keeps 5,000 characters, a character of two code units counted once and never cut in half; the
// save keeps 5,000 code units of whole characters.
TEST_F(MarksViews, TheNoteFieldKeepsFiveThousandCharactersAndTheSaveWholeOnes)
{
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showChapterNoteSheet(contentItem, 2, 'Ash', 'veyl')");
    ASSERT_TRUE(window);
    QQuickItem *field = waitFor(window, QStringLiteral("noteField"));
    ASSERT_TRUE(field);
    click(field);
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QGuiApplication::clipboard()->setText(QString(4999, QLatin1Char('a')) + smile + smile);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !textOf(field).isEmpty(); }, kPatienceMs));
    EXPECT_EQ(textOf(field), QString(4999, QLatin1Char('a')) + smile) << "5,000 characters, the last one whole";
    EXPECT_TRUE(shownWithText(rootOf(window), QStringLiteral("5000 / 5000")));

    click(waitFor(window, QStringLiteral("noteSaveButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !isSqlNull(value(QStringLiteral("SELECT body FROM chapter_notes WHERE chapter_idx = 2")));
    }, kPatienceMs));
    EXPECT_EQ(std::get<QString>(value(QStringLiteral("SELECT body FROM chapter_notes WHERE chapter_idx = 2"))),
              QString(4999, QLatin1Char('a')));
}

} // namespace

TEST_F(MarksViews, AGroupsCoverIsTheOwnersOwnPictureOnlyInsideTheDataFolder)
{
    runTask(NovelCoverStorage::init());
    runTask(BookStorage::init());
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    const QString novelCover = runTask(NovelCoverStorage::writeBytes(png, QStringLiteral("veyl_1.png")));
    // A picture beside the cover folder, which a stored "../" name would reach.
    QFile outside(QFileInfo(NovelCoverStorage::root()).path() + QStringLiteral("/outside.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(png);
    outside.close();
    const QString stored = runTask(BookStorage::writeCustomCover(QStringLiteral("iron"), png, QStringLiteral("png"), 7));

    exec(QStringLiteral("UPDATE novels SET custom_cover_path = 'veyl_1.png', cover_url = 'https://c/veyl.jpg' "
                        "WHERE novel_key = 'veyl'"));
    exec(QStringLiteral("INSERT INTO novels (novel_key, title, cover_url, custom_cover_path, author, added_at, last_read_at)"
                        " VALUES ('sea', 'Sea', 'https://c/sea.jpg', '../outside.png', '', 0, 0),"
                        " ('tide', 'Tide', '', 'gone.png', '', 0, 0)"));
    exec(QStringLiteral("INSERT INTO user_books (book_key, title, source, format, created_at, custom_cover_path, cover_url)"
                        " VALUES ('iron', 'Iron', 'local', 'epub', 0, ?, ''),"
                        " ('salt', 'Salt', 'local', 'epub', 0, '/etc/hostname', 'https://c/salt.jpg'),"
                        " ('ash', 'Ash', 'local', 'epub', 0, NULL, ?)"),
         {stored, outside.fileName()});
    const QString hl = QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, "
                                      "note, created_at, snippet, uuid) VALUES (?, 0, 0, 4, 'gold', '', 1, 'x', ?)");
    for (const char *key : {"sea", "tide", "book:iron", "book:salt", "book:ash"})
        exec(hl, {QString::fromLatin1(key), QString::fromLatin1(key)});

    const auto all = runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        return MarksQueries::allHighlights(c);
    }));
    QHash<QString, QVariantMap> owners;
    for (const auto &entry : all)
        owners.insert(entry.owner.novelKey, MarksMaps::owner(entry.owner));

    struct Case
    {
        const char *key;
        QString coverPath;
        QString coverUrl;
    };
    const Case cases[] = {
        {"veyl", novelCover, QStringLiteral("https://c/veyl.jpg")},         // its own picture first
        {"sea", QString(), QStringLiteral("https://c/sea.jpg")},            // a name leading out of the folder
        {"tide", QString(), QString()},                                      // a file no longer there
        {"book:iron", BookStorage::resolve(stored), QString()},              // the stored picture of a book
        {"book:salt", QString(), QStringLiteral("https://c/salt.jpg")},     // a picture outside the book folder
        {"book:ash", outside.fileName(), QString()},                         // a file address inside the data folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(owners.contains(QString::fromLatin1(c.key)));
        const QVariantMap owner = owners.value(QString::fromLatin1(c.key));
        EXPECT_EQ(owner.value(QStringLiteral("coverPath")).toString(), c.coverPath);
        EXPECT_EQ(owner.value(QStringLiteral("coverUrl")).toString(), c.coverUrl);
    }

    // The marks tab draws the novel's own picture from that file.
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    const std::function<bool(QQuickItem *)> drawsIt = [&](QQuickItem *item) {
        for (QObject *child : item->children()) {
            if (child->metaObject()->className() == QByteArray("CoverSourceChain")
                && child->property("localPath").toString() == novelCover)
                return true;
        }
        for (QQuickItem *child : item->childItems()) {
            if (drawsIt(child))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawsIt(rootOf(window)); }, kPatienceMs));
    NovelCoverStorage::setRootForTests(QString());
    BookStorage::setRootForTests(QString());
}

// The page's owner given after it is shown (as the router does): it waits for that owner's marks instead of
// showing the empty notebook, and a switch to another owner drops the first one's title and entries at once.
TEST_F(MarksViews, ANotebookWaitsForItsOwnersMarksAndForgetsTheLastOwner)
{
    QQuickWindow *window = show("NotebookScreen { objectName: 'nb'; anchors.fill: parent; args: ({}) }");
    ASSERT_TRUE(window);
    QObject *page = findItemByName(rootOf(window), QStringLiteral("nb"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return shownWithText(window->contentItem(), QStringLiteral("No highlights yet")) != nullptr; }));
    page->setProperty("args", QVariantMap{{QStringLiteral("novelKey"), QStringLiteral("veyl")}});
    // Before the first answer of the lists: no empty state.
    EXPECT_FALSE(shownWithText(window->contentItem(), QStringLiteral("No highlights yet")));
    ASSERT_TRUE(waitFor(window, QStringLiteral("nb-hl-1")));
    ASSERT_TRUE(waitUntil([&] { return shownWithText(window->contentItem(), QStringLiteral("The Lantern Keeper")) != nullptr; }));
    page->setProperty("args", QVariantMap{{QStringLiteral("novelKey"), QStringLiteral("gone")}});
    EXPECT_FALSE(shownWithText(window->contentItem(), QStringLiteral("The Lantern Keeper")));
    EXPECT_FALSE(waitFor(window, QStringLiteral("nb-hl-1"), 50));
    EXPECT_TRUE(waitUntil([&] { return shownWithText(window->contentItem(), QStringLiteral("No highlights yet")) != nullptr; }));
}

// A highlight's time is written in the language the program speaks, not in the system's: with the program in
// French on an English system the month is French.
TEST(MarksTimes, FollowTheProgramsLanguageNotTheSystems)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrentLocalizations &current = CurrentLocalizations::instance();
    current.setChosenLanguage(QStringLiteral("fr"));
    const QDateTime at(QDate(2027, 1, 3), QTime(9, 5));
    EXPECT_EQ(MarksNav::highlightTime(at).toStdString(), "janv. 3, 2027 \u00B7 09:05");
    current.setChosenLanguage(QString());
    QLocale::setDefault(before);
}

// In the reader's sheet each pane's header row stands on a hairline, and the chapter notes are divided one from
// the next.
TEST_F(MarksViews, TheSheetsHeaderRowsAndNoteRowsAreDivided)
{
    exec(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES "
                        "('veyl', 0, 'Harbour', 0), ('veyl', 2, 'Ash', 0)"));
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.showReaderBookmarkSheet(contentItem, "
                                "{familyKey: 'veyl', chapterIdx: 2, progress: 0.4, chapterTitle: 'Ash'})");
    ASSERT_TRUE(window);
    const auto bottomOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    const auto topOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); };
    struct Case {
        int tab;
        const char *header, *divider;
    };
    QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
    ASSERT_TRUE(tabs);
    for (const Case c : {Case{0, "bookmarkPaneHeader", "bookmarkHeaderDivider"}, Case{2, "notePaneHeader", "noteHeaderDivider"}}) {
        SCOPED_TRACE(c.tab);
        tabs->setProperty("currentIndex", c.tab);
        QQuickItem *header = waitFor(window, QString::fromLatin1(c.header));
        QQuickItem *divider = waitFor(window, QString::fromLatin1(c.divider));
        ASSERT_TRUE(header && divider);
        EXPECT_DOUBLE_EQ(divider->height(), 1.0);
        EXPECT_NEAR(topOf(divider), bottomOf(header), 8.5) << "right under the row (its margin)";
    }
    QQuickItem *second = waitFor(window, QStringLiteral("chapterNoteDivider1"));
    ASSERT_TRUE(second) << "a hairline between the first note and the second";
    EXPECT_DOUBLE_EQ(second->height(), 1.0);
    EXPECT_FALSE(findItemByName(rootOf(window), QStringLiteral("chapterNoteDivider0")) &&
                 shownOnScreen(findItemByName(rootOf(window), QStringLiteral("chapterNoteDivider0"))))
        << "none above the first";
}

// A filter pill's fill, border and words change over 200 ms, not at once.
TEST_F(MarksViews, AFilterPillChangesItsLookOverTwoHundredMilliseconds)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    QQuickWindow *window = show("FilterPill { objectName: 'pill'; icon: 'book'; label: 'All chapters' }");
    ASSERT_TRUE(window);
    QQuickItem *pill = waitFor(window, QStringLiteral("pill"));
    ASSERT_TRUE(pill);
    QObject *border = pill->property("border").value<QObject *>();
    QQuickItem *words = findItemByName(pill, QStringLiteral("pillLabel"));
    ASSERT_TRUE(border && words);
    const QColor borderBefore = border->property("color").value<QColor>();
    const QColor wordsBefore = words->property("color").value<QColor>();
    pill->setProperty("selected", true);
    QTest::qWait(60);
    const QColor borderMid = border->property("color").value<QColor>();
    const QColor wordsMid = words->property("color").value<QColor>();
    QTest::qWait(400);
    const QColor borderAfter = border->property("color").value<QColor>();
    const QColor wordsAfter = words->property("color").value<QColor>();
    UiSwitches::instance().setAnimationsDisabled(true);
    ASSERT_NE(borderBefore, borderAfter);
    ASSERT_NE(wordsBefore, wordsAfter);
    EXPECT_NE(borderMid, borderAfter) << "the border is still on its way";
    EXPECT_NE(wordsMid, wordsAfter) << "the words are still on their way";
}

// The marks list is rebuilt whenever the marks change; a reader scrolled down the list stays where they were.
TEST_F(MarksViews, AScrolledMarksListKeepsItsPlaceWhenAMarkIsDeleted)
{
    const QString hl = QStringLiteral("INSERT INTO highlights (id, novel_key, chapter_idx, start_offset, end_offset, "
                                      "color, note, created_at, snippet, uuid) VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int i = 10; i < 40; ++i)
        exec(hl, {qint64(i), QStringLiteral("veyl"), qint64(0), qint64(i * 10), qint64(i * 10 + 5), QStringLiteral("gold"),
                  QString(), qint64(1000 + i), QStringLiteral("Passage %1").arg(i), QStringLiteral("u%1").arg(i)});
    QQuickWindow *window = show(marksTab());
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor(window, QStringLiteral("hl-10")));
    QQuickItem *list = findItemByName(rootOf(window), QStringLiteral("marksList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height() + 600; }));
    list->setProperty("contentY", 600.0);
    QTest::qWait(100);
    exec(QStringLiteral("UPDATE highlights SET deleted_at = 5000 WHERE id = 39"));
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(rootOf(window), QStringLiteral("hl-39")); }));
    QTest::qWait(200);
    EXPECT_NEAR(list->property("contentY").toDouble(), 600, 1);

    // A search is a new list: it is read from its top.
    auto *model = findItemByName(rootOf(window), QStringLiteral("marksScreen"))->property("model").value<QObject *>();
    ASSERT_TRUE(model);
    model->setProperty("query", QStringLiteral("Passage"));
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(rootOf(window), QStringLiteral("hl-1")); }));
    QTest::qWait(200);
    EXPECT_NEAR(list->property("contentY").toDouble(), list->property("originY").toDouble(), 1);
}

// The bookmark sheet's lists are rebuilt whenever the marks change: a reader scrolled down the bookmarks or the
// highlights stays where they were when one is deleted, and another highlight filter starts at the top.
TEST_F(MarksViews, AScrolledBookmarkSheetListKeepsItsPlaceWhenAMarkIsDeleted)
{
    const QString hl = QStringLiteral("INSERT INTO highlights (id, novel_key, chapter_idx, start_offset, end_offset, "
                                      "color, note, created_at, snippet, uuid) VALUES (?,?,?,?,?,?,?,?,?,?)");
    const QString bm = QStringLiteral("INSERT INTO bookmarks (id, novel_key, chapter_idx, scroll_percent, label, created_at, uuid) "
                                      "VALUES (?,?,?,?,?,?,?)");
    for (int i = 10; i < 40; ++i) {
        exec(hl, {qint64(i), QStringLiteral("veyl"), qint64(0), qint64(i * 10), qint64(i * 10 + 5), QStringLiteral("gold"),
                  i % 2 ? QStringLiteral("a note") : QString(), qint64(1000 + i), QStringLiteral("Passage %1").arg(i),
                  QStringLiteral("u%1").arg(i)});
        exec(bm, {qint64(i), QStringLiteral("veyl"), qint64(i), 0.5, QStringLiteral("Place %1").arg(i), qint64(1700000000 + i),
                  QStringLiteral("b%1").arg(i)});
    }
    const struct {
        int tab;
        const char *list;
        const char *deletion;
    } panes[] = {{0, "bookmarkList", "UPDATE bookmarks SET deleted_at = 5000 WHERE id = 39"},
                 {1, "sheetHighlightList", "UPDATE highlights SET deleted_at = 5000 WHERE id = 39"}};
    QQuickWindow *window = show("Component.onCompleted: MarksSheets.openBookmarksOutsideReader(contentItem, 'veyl')");
    ASSERT_TRUE(window);
    QQuickItem *tabs = waitFor(window, QStringLiteral("bookmarkSheetTabs"));
    ASSERT_TRUE(tabs);
    QQuickItem *list = nullptr;
    int before = 0;
    for (const auto &pane : panes) {
        SCOPED_TRACE(pane.list);
        tabs->setProperty("currentIndex", pane.tab);
        list = waitFor(window, QString::fromLatin1(pane.list));
        ASSERT_TRUE(scrollListDown(list, 300));
        before = int(list->property("model").toList().size());
        exec(QString::fromLatin1(pane.deletion));
        ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().size() == before - 1; }));
        settleAtPlace(list, 300);
        EXPECT_NEAR(listPlace(list), 300, 1);
    }

    click(waitFor(window, QStringLiteral("notePill")));
    ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().size() < before - 1; }));
    QTest::qWait(100);
    EXPECT_NEAR(listPlace(list), 0, 1) << "another filter is read from its top";
}

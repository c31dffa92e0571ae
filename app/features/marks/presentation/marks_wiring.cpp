// How the marks reach the reader and the shell: the reader's bookmark, note and share actions, the chapter-note
// lookups the reader asks for, and the marks screens the router knows.
#include "features/marks/presentation/marks_qml.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/marks/data/marks_store.h"
#include "features/marks/presentation/highlight_views.h"
#include "features/reader/presentation/providers/bookmark_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/gen/keys/reader.h"
#include "shared/components/app_notices.h"
#include "shared/components/qml_opener.h"

#include <QPointer>
#include <QUrl>

namespace {

// `function` must match one of the function names in the inline QML below, and the keys of
// `context` must match what that function reads from `c`: `familyKey`, `chapterIdx` and
// `chapterTitle`, or `data`. Both are looked up by name at run time, so the compiler doesn't
// notice a rename on one side only.
void openFromReader(const char *function, const QVariantMap &context)
{
    callQmlOpener(context, "velmoraMarksOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.Marks\nQtObject {\n"
                                    "  function bookmarks(host, c) { MarksSheets.showReaderBookmarkSheet(host, c) }\n"
                                    "  function outside(host, c) { MarksSheets.openBookmarksOutsideReader(host, c.familyKey) }\n"
                                    "  function chapterNote(host, c) { MarksSheets.showChapterNoteSheet(host, c.chapterIdx,"
                                    " c.chapterTitle, c.familyKey, null) }\n"
                                    "  function share(host, c) { MarksSheets.showHighlightShare(host, c.data) }\n}\n"),
                  function, QStringLiteral("Marks"));
}

} // namespace

namespace {

// The reader's share of a stored highlight: its card quotes the words the reader shows for it when its chapter
// is on screen (with that chapter's title), else its snippet, else its stored chapter text.
QCoro::Task<> shareFromReader(QVariantMap row)
{
    // The action handler drops the returned task, so nobody would receive an exception from it;
    // every failure has to end here, in the log.
    try {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        auto read = DatabaseService::instance().db().run(
            [id](SqlConnection &c) { return MarksQueries::highlightById(c, id); });
        const std::optional<MarkHighlightItem> highlight = co_await std::move(read);
        // The id may no longer have a row, for example after a delete; the share then ends without
        // a notice.
        if (!highlight)
            co_return;
        QVariantMap item = MarksMaps::item(*highlight);
        // The presence of the key decides, not its text: an empty `shownQuote` still takes the
        // row's title. Without the key, an invalid value replaces any title already in `item`.
        const bool onScreen = row.contains(QStringLiteral("shownQuote"));
        item.insert(QStringLiteral("chapterTitle"), onScreen ? row.value(QStringLiteral("chapterTitle")) : QVariant());
        auto build = highlightShareDataFor(item, row.value(QStringLiteral("shownQuote")).toString());
        const std::optional<QVariantMap> data = co_await std::move(build);
        if (!data) {
            AppNotices::instance().hideCurrent();
            AppNotices::instance().showText(L10n::readerNothingToShare());
            co_return;
        }
        openFromReader("share", {{QStringLiteral("data"), *data}});
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Marks"), QStringLiteral("highlight share failed: ") + QString::fromUtf8(e.what()));
    }
}

// A bookmark at the reader's place, without a sheet (the two-finger tap): stored, then said so while the
// reader that asked is still open.
QCoro::Task<> bookmarkFromReader(QVariantMap c)
{
    // Taken before the first suspension, because the reader may be destroyed while the write runs;
    // the QPointer then turns null, where a raw pointer would dangle.
    const QPointer<QObject> reader = c.value(QStringLiteral("controller")).value<QObject *>();
    try {
        BookmarkNotifier bookmarks(DatabaseService::instance().db());
        // Missing keys convert silently: no `chapterIdx` stores a bookmark for chapter 0, no
        // `progress` one at 0.0.
        auto add = bookmarks.addBookmark(c.value(QStringLiteral("chapterIdx")).toInt(),
                                         c.value(QStringLiteral("chapterTitle")).toString(),
                                         c.value(QStringLiteral("familyKey")).toString(),
                                         c.value(QStringLiteral("progress")).toDouble());
        co_await add;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Marks"), QStringLiteral("bookmark add failed: ") + QString::fromUtf8(e.what()));
        // Leaves before the notice, so a failed write is never announced as added.
        co_return;
    }
    // Only the notice depends on the reader; the bookmark is stored by now either way.
    if (reader)
        AppNotices::instance().showText(L10n::readerBookmarkAdded(), 2000);
}

} // namespace

void installMarksIntoReader()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setActionHandler(QStringLiteral("bookmark"), [](const QVariantMap &c) { openFromReader("bookmarks", c); });
    // The coroutine takes the map by value, so its copy outlives this handler, which returns at
    // the first suspension.
    hooks.setActionHandler(QStringLiteral("bookmarkHere"), [](const QVariantMap &c) { bookmarkFromReader(c); });
    hooks.setActionHandler(QStringLiteral("chapterNote"), [](const QVariantMap &c) { openFromReader("chapterNote", c); });
    hooks.setActionHandler(QStringLiteral("selectionShare"),
                           [](const QVariantMap &row) { shareFromReader(row); });
    // `key` is a reference, and a coroutine keeps only the reference, not the string. It is
    // therefore copied into the job before the first `co_await` and must not be used after it. The
    // lambda captures nothing for the same reason: captures live in the lambda object, not in the
    // coroutine. No note gives nullopt, while a note with an empty body gives an empty string.
    hooks.chapterNoteFor.install([](const QString &key, int idx) -> QCoro::Task<std::optional<QString>> {
        auto read = DatabaseService::instance().db().run(
            [key, idx](SqlConnection &c) { return MarksQueries::chapterNoteOf(c, key, idx); });
        const std::optional<ChapterNoteItem> note = co_await std::move(read);
        co_return note ? std::optional<QString>(note->body) : std::nullopt;
    });
    hooks.chapterNoteIndexesFor.install([](const QString &key) -> QCoro::Task<QSet<int>> {
        auto read = DatabaseService::instance().db().run(
            [key](SqlConnection &c) { return MarksQueries::chapterNoteIndexesOf(c, key); });
        co_return co_await std::move(read);
    });
}

// `outside` reads nothing but `familyKey`, so the context needs no chapter or controller.
void openBookmarksOutsideReader(const QString &ownerKey)
{
    openFromReader("outside", {{QStringLiteral("familyKey"), ownerKey}});
}

QList<QPair<QString, QUrl>> marksScreens()
{
    return {{QStringLiteral("MarksScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Marks/MarksScreen.qml"))},
            {QStringLiteral("NotebookScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Marks/NotebookScreen.qml"))}};
}

// Generated by Qt's QML type registration for the module `Velmora.Marks`, with the dots as
// underscores; the name has to follow the module URI.
extern void qml_register_types_Velmora_Marks();

void registerMarksQml()
{
    qml_register_types_Velmora_Marks();
    installMarksIntoReader();
}

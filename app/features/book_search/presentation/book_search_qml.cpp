/*
 * Connects the in-book search sheet to the reader, the novel page and the library search, and
 * turns a picked hit into a place in the text. `installBookSearch` registers the callbacks; those
 * that open a sheet go through `openBookSearchSheet`, whose QML opener reports the result to a
 * receiver object. A pick then either moves the reader already open, through its controller, or
 * pushes a route to a new one. Both ways meet in the novel's `BookSearchSession`, looked up by
 * key, where the hit's index is the common handle, so the session has to be held before the reader
 * needs it.
 */
#include "features/book_search/presentation/book_search_qml.h"

#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "features/book_search/data/book_search.h"
#include "features/book_search/presentation/book_search_hit_bar.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "shared/components/qml_opener.h"
#include "shared/navigation/reader_location.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

// Qt's build generates this function for the QML module; its name is the module URI with the dots
// turned into underscores.
void qml_register_types_Velmora_BookSearch();

namespace {

// The searches of novels whose reader is open (or is about to open from the library search's pick) keep their
// query, hits and mode while the reader stays, so the search reopened there shows them.
std::shared_ptr<BookSearchSession> holdSession(const QString &key)
{
    // What is held here is let go by the `readerActiveChanged` handler in `installBookSearch`.
    return BookSearchSessions::instance().hold(key);
}

// Opened from outside the reader (the novel page, the library search): the search is kept past the page, so
// the reader opened at the picked hit shows its hit bar and steps through the same hits. A pick that is no
// longer among the hits opens nothing.
void openReaderAt(const QString &novelKey, const QVariantMap &hit)
{
    if (hit.isEmpty() || novelKey.isEmpty())
        return;
    const std::shared_ptr<BookSearchSession> session = holdSession(novelKey);
    // A missing index reads as -1 rather than 0, so it fails the range check instead of standing
    // for the first hit.
    const int index = hit.value(QStringLiteral("index"), -1).toInt();
    if (index < 0 || index >= session->hits().size())
        return;
    // Selected before the route is pushed: the `selectedSearchHitEnd` callback answers from this
    // selection and would find none, or an older one, if the new reader asked first.
    session->select(index);
    const SearchHit &picked = session->hits().at(index);
    AppRouter::instance().push(ReaderRoutes::readerLocation(novelKey, picked.chapterIndex, picked.start));
}

// Opened from the reader: a pick jumps to the hit (with the way back), and the hit bar follows the search.
void openOverReader(const QVariantMap &context, const QString &initialQuery)
{
    const QString key = context.value(QStringLiteral("familyKey")).toString();
    if (key.isEmpty())
        return;
    const std::shared_ptr<BookSearchSession> session = holdSession(key);
    // Over the window: the sheet is as tall as the window allows wherever the reader's controller sits.
    auto [host, engine] = qmlSheetHost({});
    if (!host || !engine)
        return;
    // Turns null when the controller is destroyed while the sheet is open; the pick callback then
    // does nothing.
    QPointer<QObject> controller = context.value(QStringLiteral("controller")).value<QObject *>();
    // The callback lives as long as the sheet's receiver, so it must not keep the session alive by
    // itself.
    std::weak_ptr<BookSearchSession> weak = session;
    // The chapters not searched can be downloaded from here when the reader could download them.
    bool canDownload = false;
    // Without an `actions` part nobody is asked, `canDownload` stays false and the sheet is told
    // to offer no download.
    if (QObject *actions = readerScreenPart(controller, "actions"))
        QMetaObject::invokeMethod(actions, "readerActionEnabled", Q_RETURN_ARG(bool, canDownload),
                                  Q_ARG(QString, QStringLiteral("download")));
    openBookSearchSheet(host, engine, key, context.value(QStringLiteral("chapterCount")).toInt(), initialQuery,
                        context.value(QStringLiteral("showingTranslation")).toBool(), readerSheetColorsNow(),
                        [controller, weak](const QVariantMap &hit) {
                            if (!controller || hit.isEmpty())
                                return;
                            // Tested before the hit's fields are read: a download request need not
                            // carry them, and missing ones would read as 0, which is a real
                            // position at the start of the first chapter.
                            if (hit.value(QStringLiteral("download")).toBool()) {
                                if (QObject *actions = readerScreenPart(controller, "actions"))
                                    QMetaObject::invokeMethod(actions, "runReaderAction",
                                                              Q_ARG(QString, QStringLiteral("download")));
                                return;
                            }
                            // The picked hit is marked; the hit bar then steps from it.
                            const int chapterIdx = hit.value(QStringLiteral("chapterIdx")).toInt();
                            const int start = hit.value(QStringLiteral("start")).toInt();
                            // The map gives only where the match starts; its end is looked up in
                            // the session. A hit from 120 to 126 is shown with both numbers, but
                            // once the session is gone or the index is past its hits, 120 to 120
                            // is passed and the jump still happens.
                            int end = start;
                            const int index = hit.value(QStringLiteral("index")).toInt();
                            if (const auto s = weak.lock(); s && index >= 0 && index < s->hits().size())
                                end = s->hits().at(index).end;
                            if (QObject *navigation = readerScreenPart(controller, "navigation"))
                                QMetaObject::invokeMethod(navigation, "showSearchHit", Q_ARG(int, chapterIdx),
                                                          Q_ARG(int, start), Q_ARG(int, end), Q_ARG(bool, true));
                        },
                        canDownload);
}

} // namespace

void BookSearchPickReceiver::picked(const QVariant &result)
{
    // A null result becomes an empty map, which is how the callbacks tell a closed sheet from a
    // pick.
    const QVariantMap hit = result.toMap();
    // Calling an empty `std::function` would throw.
    if (m_onPick)
        m_onPick(hit);
    // Each receiver serves one sheet. It is still inside a call made from QML here, so its
    // deletion waits for the event loop.
    deleteLater();
}

void openBookSearchSheet(QQuickItem *host, QQmlEngine *engine, const QString &novelKey, int chapterCount,
                         const QString &initialQuery, bool showingTranslation, const QVariantMap &colors,
                         std::function<void(const QVariantMap &)> onPick, bool canDownload)
{
    const char *openerKey = "velmoraBookSearchOpener";
    // The opener is made once for each host and kept as a dynamic property on it; before the first
    // sheet the property is unset and reads as null.
    QObject *opener = host->property(openerKey).value<QObject *>();
    if (!opener) {
        QQmlComponent component(engine);
        // In this snippet `colors` only decides whether the sheet gets a colour function; that
        // function reads the shared palette, not the map passed in. An undefined result is turned
        // into null before it reaches the receiver.
        component.setData(QByteArrayLiteral(
                              "import QtQml\nimport Velmora.BookSearch\nQtObject {\n"
                              "  function open(host, key, count, query, translated, colors, receiver, download) {\n"
                              "    const popup = BookSearchSheets.showBookSearch(host, key, count,"
                              " { initialQuery: query, showingTranslation: translated,"
                              " colors: colors ? () => BookSearchSheets.palette.colors : null,"
                              " canDownload: download })\n"
                              "    popup.finished.connect(r => receiver.picked(r === undefined ? null : r))\n"
                              "  }\n}\n"),
                          QUrl(QStringLiteral("qrc:/velmora/book_search/BookSearchOpener.qml")));
        opener = component.create(engine->rootContext());
        if (!opener) {
            // `onPick` is not called in this case, and since nothing was stored on the host, the
            // next call tries to build the opener again.
            logLine(QStringLiteral("BookSearch"), QStringLiteral("opener: ") + component.errorString());
            return;
        }
        // The host owns the opener, so the pointer stored in the host's property stays valid as
        // long as the host does.
        opener->setParent(host);
        host->setProperty(openerKey, QVariant::fromValue(opener));
    }
    // As a child of the host, the receiver also goes away with it when the sheet never reports a
    // result.
    auto *receiver = new BookSearchPickReceiver(std::move(onPick), host);
    // Untyped QML function parameters are matched as QVariant, so each argument is wrapped in one.
    // Empty colours go as an invalid QVariant, which is undefined and so false in QML; an empty
    // map would arrive as an object and count as true.
    QMetaObject::invokeMethod(opener, "open", Q_ARG(QVariant, QVariant::fromValue<QObject *>(host)),
                              Q_ARG(QVariant, novelKey), Q_ARG(QVariant, chapterCount), Q_ARG(QVariant, initialQuery),
                              Q_ARG(QVariant, showingTranslation),
                              Q_ARG(QVariant, colors.isEmpty() ? QVariant() : QVariant(colors)),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(receiver)), Q_ARG(QVariant, canDownload));
}

void installBookSearch()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setActionHandler(QStringLiteral("search"), [](const QVariantMap &context) { openOverReader(context, QString()); });
    // A selection can run over line breaks and indents; `simplified` makes "dark\n  forest" into
    // "dark forest" before it becomes the query.
    hooks.setActionHandler(QStringLiteral("selectionSearch"), [](const QVariantMap &context) {
        openOverReader(context, context.value(QStringLiteral("text")).toString().simplified());
    });
    hooks.setSearchHitBar(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/BookSearch/BookSearchHitBar.qml")));
    NovelPageDoors::setDoor(QStringLiteral("bookSearch"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/BookSearch/BookSearchDoor.qml")));
    // A reader opened at the selected hit (from the novel page or the library's search) marks it.
    hooks.selectedSearchHitEnd.reset();
    // Gives an end only when the reader opens exactly at the selected hit. With a hit selected in
    // chapter 4 from 120 to 126, opening at 4/120 gives 126, while opening at 4/300 gives none and
    // marks nothing from here.
    hooks.selectedSearchHitEnd.install([](const QString &key, int chapterIdx, int start) -> std::optional<int> {
        const std::shared_ptr<BookSearchSession> session = BookSearchSessions::instance().peek(key);
        // The selection is an index stored apart from the hits, so it is checked against the
        // present list before use.
        if (!session || !session->selected() || *session->selected() < 0 || *session->selected() >= session->hits().size())
            return std::nullopt;
        const SearchHit &hit = session->hits().at(*session->selected());
        if (hit.chapterIndex != chapterIdx || hit.start != start)
            return std::nullopt;
        return hit.end;
    });
    LibrarySearchRoute::hitsAdopted() = [](const QString &key, const QList<SearchHit> &hits, bool capped, int fileCount,
                                           const QString &query, int selected) {
        const std::shared_ptr<BookSearchSession> session = holdSession(key);
        // Adopted first, because `selected` counts within the hits handed over and not within
        // those the session had before.
        session->adopt(capped, fileCount, hits, query);
        session->select(selected);
    };
    LibrarySearchRoute::bookSearchRequested() = [](const QString &key, int chapterCount, const QString &query) {
        auto [host, engine] = qmlSheetHost({});
        if (!host || !engine)
            return;
        // The key is captured by value since the pick comes after this call has returned. No
        // download is offered here, as there is no reader controller to run it.
        openBookSearchSheet(host, engine, key, chapterCount, query, false, {},
                            [key](const QVariantMap &hit) { openReaderAt(key, hit); });
    };
    // The held sessions are dropped once the reader is no longer active; until then a search
    // reopened there finds its hits.
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, &hooks, [&hooks] {
        if (!hooks.readerActive())
            BookSearchSessions::instance().releaseHeld();
    });
}

void BookSearchRoutes::openReaderAt(const QString &novelKey, const QVariant &hit)
{
    ::openReaderAt(novelKey, hit.toMap());
}

void registerBookSearchQml()
{
    qml_register_types_Velmora_BookSearch();
}

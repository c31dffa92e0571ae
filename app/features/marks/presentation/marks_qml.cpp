/*
 * Stands between the marks database and the QML views: rows become variant maps the views can
 * read, and edits go back as coroutines. The list models hold query watchers; a watcher's signal
 * becomes a signal of the model, after which the view calls the getters again and they build their
 * maps from what the lists then hold. Watchers exist only once a database is usable and, for the
 * models of one owner, a key is set, so the getters accept missing ones. Coroutines that report to
 * a model hold it through a QPointer, because a view can close before they resume. Opening a
 * notebook or a place in the reader ends in a push on the application's router.
 */
#include "features/marks/presentation/marks_qml.h"


#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/storage/book_storage.h"
#include "core/theme/app_colors.h"
#include "features/marks/data/marks_store.h"
#include "features/marks/presentation/highlight_views.h"
#include "features/marks/presentation/marks_export.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/bookmark_notifier.h"
#include "shared/navigation/reader_location.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/export.h"
#include "l10n/gen/keys/marks.h"
#include "l10n/app_localizations.h"
#include "shared/components/app_notices.h"
#include "shared/components/link_segments.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace {

// The models use the database a view hands them (tests, the screenshot program) or else the application's.
AppDatabase &databaseOr(AppDatabase *chosen)
{
    return chosen ? *chosen : DatabaseService::instance().db();
}

// A database handed in by a view counts as usable without further questions; only the
// application's own is asked whether it is open. The start functions check this before calling
// db(), which gives a reference and so has no way to say "none".
bool databaseUsable(AppDatabase *chosen)
{
    return chosen || DatabaseService::instance().isOpen();
}

// A missing value becomes an invalid variant, which QML sees as undefined. A view can thus tell
// "no title" from an empty title, and openPlace() relies on the same difference.
QVariant optional(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// Runs a write and logs its failure; a failed write leaves the lists as they are.
void runLogged(QCoro::Task<> task, QString what)
{
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame while captures would be gone with the temporary lambda after
    // this statement. The returned task is dropped on purpose: a QCoro task starts at once and
    // runs to its end without being awaited.
    [](QCoro::Task<> t, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Marks"), what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

// What the tab's models share. Each MarksScreenModel reads and writes this one state, so a model
// made later begins with the list and the search the previous one left.
struct MarksState
{
    MarksKind kind = MarksKind::highlights;
    QString query;
};

// The kind and the search of the marks tab, kept while the application runs.
MarksState &marksState()
{
    static MarksState state;
    return state;
}

// Gives one map per owner with its entries inside, in the order groupMarks returns them.
// MarksMaps::item is chosen by overload from T, so a further kind of mark needs its own overload
// there.
template <class T>
QVariantList groupMaps(const QList<MarkEntry<T>> &entries, const QString &query)
{
    QVariantList out;
    for (const MarkGroup<T> &g : groupMarks(entries, query)) {
        QVariantList items;
        for (const MarkEntry<T> &e : g.entries)
            items << MarksMaps::item(e.item);
        out << QVariantMap{{QStringLiteral("owner"), MarksMaps::owner(g.owner)},
                           {QStringLiteral("entries"), items}};
    }
    return out;
}

template <class T>
QVariantList itemMaps(const QList<T> &items)
{
    QVariantList out;
    for (const T &item : items)
        out << MarksMaps::item(item);
    return out;
}

// Callers await the note's write before they call this: a listener that reads the note again on
// the signal would otherwise still find the old text.
void announceNotesChanged(const QString &ownerKey)
{
    emit ReaderScreenHooks::instance().chapterNotesChanged(ownerKey);
}

// The cover a group header shows, as the books' and novels' own views show it: a novel's own picture (already
// resolved in the cover folder) before its addresses; a book's first candidate of the book store (its own picture,
// the cover stored with a local book, a web address or a file inside the data folder).
BookCoverShown bookCoverOf(const MarkOwner &owner)
{
    // Only a local book hands its key to the lookup. A book of any other source is resolved from
    // its address and its custom path alone.
    const bool local = owner.source == QLatin1String("local");
    return bookCoverShown(owner.coverUrl, local ? owner.bookKey() : std::nullopt, owner.customCoverPath);
}

// Only a book's row has a source; a novel stored under a "book:" key wins over the book and is a novel here.
bool shownAsBook(const MarkOwner &owner)
{
    return owner.source.has_value();
}

// For a book, the path here and the address in coverUrlOf() are two halves of one bookCoverOf()
// answer and have to be read together; a novel's two fields are passed on as they are.
QString coverPathOf(const MarkOwner &owner)
{
    if (shownAsBook(owner))
        return bookCoverOf(owner).filePath;
    return owner.customCoverPath.value_or(QString());
}

QString coverUrlOf(const MarkOwner &owner)
{
    if (shownAsBook(owner))
        return bookCoverOf(owner).url;
    return owner.coverUrl;
}

// Dates shown beside a mark are words of the program's language (month names), so they take that language's
// locale rather than the system's.
QLocale programLocale()
{
    return QLocale(AppLocalizations::of().localeName());
}

} // namespace

namespace MarksMaps {

// No owner still gives a map, with an invalid title and `removed` set, so a view reads the same
// names either way; the cover names are then absent and read as undefined. An owner without a
// title counts as removed too, whatever else is known of it.
QVariantMap owner(const std::optional<MarkOwner> &owner)
{
    if (!owner)
        return {{QStringLiteral("novelKey"), QString()}, {QStringLiteral("title"), QVariant()},
                {QStringLiteral("removed"), true}, {QStringLiteral("isBook"), false}};
    return {{QStringLiteral("novelKey"), owner->novelKey},
            {QStringLiteral("title"), optional(owner->title)},
            {QStringLiteral("removed"), !owner->title.has_value()},
            {QStringLiteral("cdnCoverUrl"), optional(owner->cdnCoverUrl)},
            {QStringLiteral("customCoverPath"), optional(owner->customCoverPath)},
            {QStringLiteral("coverPath"), coverPathOf(*owner)},
            {QStringLiteral("coverUrl"), coverUrlOf(*owner)},
            {QStringLiteral("source"), optional(owner->source)},
            {QStringLiteral("isBook"), owner->isBook()},
            {QStringLiteral("bookKey"), optional(owner->bookKey())}};
}

// The offsets are positions in the chapter's stored text: exportNotes cuts from them with mid(),
// so 10 and 25 mean the 15 characters from index 10. `snippet` stays as stored and `quote` is its
// one-line form. highlightShareDataFor takes a map of this shape back, so a renamed key affects
// more than the tiles.
QVariantMap item(const MarkHighlightItem &h)
{
    return {{QStringLiteral("id"), h.id},
            {QStringLiteral("novelKey"), h.novelKey},
            {QStringLiteral("chapterIdx"), h.chapterIdx},
            {QStringLiteral("startOffset"), h.startOffset},
            {QStringLiteral("endOffset"), h.endOffset},
            {QStringLiteral("color"), h.color},
            {QStringLiteral("note"), h.note},
            {QStringLiteral("createdAt"), h.createdAt},
            {QStringLiteral("snippet"), h.snippet},
            {QStringLiteral("quote"), oneLine(h.snippet)},
            {QStringLiteral("chapterTitle"), optional(h.chapterTitle)},
            {QStringLiteral("unanchored"), h.unanchored}};
}

// The creation time is turned into local time before its date is taken, or a mark could show the
// wrong day: 23:30 UTC on 1 May is already 2 May two hours further east.
QVariantMap item(const BookmarkItem &b)
{
    return {{QStringLiteral("id"), b.id},
            {QStringLiteral("novelKey"), b.novelKey},
            {QStringLiteral("chapterIdx"), b.chapterIdx},
            {QStringLiteral("scrollPercent"), b.scrollPercent},
            {QStringLiteral("label"), b.label},
            {QStringLiteral("createdAt"), b.createdAt},
            {QStringLiteral("dateText"), programLocale().toString(b.createdAt.toLocalTime().date(), QStringLiteral("MMM d, yyyy"))}};
}

QVariantMap item(const ChapterNoteItem &n)
{
    return {{QStringLiteral("id"), n.id},
            {QStringLiteral("novelKey"), n.novelKey},
            {QStringLiteral("chapterIdx"), n.chapterIdx},
            {QStringLiteral("body"), n.body},
            {QStringLiteral("updatedAt"), n.updatedAt},
            {QStringLiteral("chapterTitle"), optional(n.chapterTitle)}};
}

} // namespace MarksMaps

// ---- Marks tab ----

struct MarksScreenModel::Lists
{
    // All three are null until start() gets past its checks and are then made together, which is
    // why start() needs to test only one of them.
    std::unique_ptr<QueryWatcher<QList<MarkEntry<MarkHighlightItem>>>> highlights;
    std::unique_ptr<QueryWatcher<QList<MarkEntry<BookmarkItem>>>> bookmarks;
    std::unique_ptr<QueryWatcher<QList<MarkEntry<ChapterNoteItem>>>> notes;
    // The untyped base is enough for the loading and error states and for connecting signals; code
    // that needs the rows goes to the typed members. The null result also stands for a list that
    // has not been started, so callers check it.
    QueryWatcherBase *of(MarksKind kind) const
    {
        switch (kind) {
        case MarksKind::highlights: return highlights.get();
        case MarksKind::bookmarks: return bookmarks.get();
        case MarksKind::notes: return notes.get();
        }
        return nullptr;
    }
};

// The start is queued so that the view can set its properties first. Called directly, it would
// already watch the application's database, and the start() in setDatabase() would then find the
// lists made and leave them alone.
MarksScreenModel::MarksScreenModel(QObject *parent) : QObject(parent), m_lists(std::make_unique<Lists>())
{
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

MarksScreenModel::~MarksScreenModel() = default;

// To choose the database of the lists, this has to come before they are started: start() never
// replaces a watcher, so a later call changes only where the writes go.
void MarksScreenModel::setDatabase(AppDatabase *db)
{
    m_db = db;
    start();
}

AppDatabase &MarksScreenModel::db()
{
    return databaseOr(m_db);
}

void MarksScreenModel::start()
{
    // Both the queued call and setDatabase() come here, and whichever is second must not build the
    // watchers again. With no usable database the lists stay null and loading() stays true until
    // start() is called once more.
    if (m_lists->highlights || !databaseUsable(m_db))
        return;
    AppDatabase &d = db();
    m_lists->highlights = d.watch<QList<MarkEntry<MarkHighlightItem>>>(markTablesOf(MarksKind::highlights),
                                                                       MarksQueries::allHighlights);
    m_lists->bookmarks =
        d.watch<QList<MarkEntry<BookmarkItem>>>(markTablesOf(MarksKind::bookmarks), MarksQueries::allBookmarks);
    m_lists->notes =
        d.watch<QList<MarkEntry<ChapterNoteItem>>>(markTablesOf(MarksKind::notes), MarksQueries::allChapterNotes);
    // An update and a failure both end in listsChanged, since counts, groups, the loading state
    // and the error can each change with either.
    for (QueryWatcherBase *w : {m_lists->of(MarksKind::highlights), m_lists->of(MarksKind::bookmarks),
                                m_lists->of(MarksKind::notes)}) {
        connect(w, &QueryWatcherBase::updated, this, &MarksScreenModel::listsChanged);
        connect(w, &QueryWatcherBase::failed, this, &MarksScreenModel::listsChanged);
    }
}

int MarksScreenModel::kind() const
{
    return int(marksState().kind);
}

void MarksScreenModel::setKind(int kind)
{
    // The range is checked before the cast, so the shared state never holds a value that is no
    // kind: -1 and 3 are ignored. An unchanged kind sends no signals.
    if (kind < 0 || kind > 2 || kind == int(marksState().kind))
        return;
    marksState().kind = MarksKind(kind);
    emit kindChanged();
    // No row has changed, but groups(), loading() and error() all answer for the current kind and
    // have to be read again. setQuery() sends this signal for the same reason, as groups() also
    // depends on the search.
    emit listsChanged();
}

QString MarksScreenModel::query() const
{
    return marksState().query;
}

void MarksScreenModel::setQuery(const QString &query)
{
    if (query == marksState().query)
        return;
    marksState().query = query;
    emit queryChanged();
    emit listsChanged();
}

// The sizes of the whole lists, not narrowed by the search, in the order highlights, bookmarks,
// notes. -1 says that a list has no value yet, which differs from 0: twelve highlights, no
// bookmarks and notes still being read give 12, 0, -1.
QVariantList MarksScreenModel::counts() const
{
    const auto count = [](const auto &w) { return w && w->hasValue() ? int(w->value().size()) : -1; };
    return {count(m_lists->highlights), count(m_lists->bookmarks), count(m_lists->notes)};
}

// Works from its arguments alone, so a list other than the current one can be asked for; groups()
// passes the shared kind and search. An empty result can mean no match or a list not started, and
// loading() tells these apart for the current kind.
QVariantList MarksScreenModel::groupsOf(MarksKind kind, const QString &query) const
{
    switch (kind) {
    case MarksKind::highlights:
        return m_lists->highlights ? groupMaps(m_lists->highlights->value(), query) : QVariantList();
    case MarksKind::bookmarks:
        return m_lists->bookmarks ? groupMaps(m_lists->bookmarks->value(), query) : QVariantList();
    case MarksKind::notes:
        return m_lists->notes ? groupMaps(m_lists->notes->value(), query) : QVariantList();
    }
    return {};
}

QVariantList MarksScreenModel::groups() const
{
    return groupsOf(marksState().kind, marksState().query);
}

bool MarksScreenModel::loading() const
{
    const QueryWatcherBase *w = m_lists->of(marksState().kind);
    // A list is waited for until it has a value or an error. Without the error test, a failed
    // first read would leave the page waiting for ever.
    return !w || (!w->hasValue() && w->error().isEmpty());
}

QString MarksScreenModel::error() const
{
    const QueryWatcherBase *w = m_lists->of(marksState().kind);
    return w ? w->error() : QString();
}

void MarksScreenModel::deleteBookmark(qint64 id)
{
    BookmarkNotifier bookmarks(db());
    runLogged(bookmarks.deleteBookmark(id), QStringLiteral("bookmark delete"));
}

void MarksScreenModel::renameBookmark(qint64 id, const QString &label)
{
    BookmarkNotifier bookmarks(db());
    runLogged(bookmarks.renameBookmark(id, label), QStringLiteral("bookmark rename"));
}

void MarksScreenModel::deleteNote(const QString &ownerKey, int chapterIdx)
{
    // The key and the index live in the coroutine's frame and the model is not referred to, so
    // closing the view does not disturb the delete. The database is held by reference and must
    // outlive it. If remove() throws, the announcement is skipped and runLogged writes the log
    // line.
    runLogged([](AppDatabase &db, QString key, int idx) -> QCoro::Task<> {
        ChapterNoteActions notes(db);
        co_await notes.remove(idx, key);
        announceNotesChanged(key);
    }(db(), ownerKey, chapterIdx),
              QStringLiteral("note delete"));
}

bool MarksScreenModel::openPlace(const QVariantMap &owner, int chapterIdx, const QVariant &scrollPercent,
                                 const QVariant &highlightOffset)
{
    // MarksMaps::owner leaves the title invalid for an owner that is gone, and there is nothing to
    // open for it. The result tells the view whether the reader was pushed.
    if (owner.value(QStringLiteral("title")).isNull()) {
        AppNotices::instance().hideCurrent();
        AppNotices::instance().showText(L10n::marksRemovedCannotOpen());
        return false;
    }
    MarksNav::openReader(owner.value(QStringLiteral("novelKey")).toString(), chapterIdx, scrollPercent, highlightOffset);
    return true;
}

// ---- Notebook ----

struct NotebookModel::Lists
{
    std::unique_ptr<QueryWatcher<QList<MarkHighlightItem>>> highlights;
    std::unique_ptr<QueryWatcher<QList<ChapterNoteItem>>> notes;
    // `all` holds every chapter built from the two watchers, and `shown` the part that the chapter
    // filter lets through. chapters() and the two counts read `shown`; chapterIndexes() reads
    // `all`, so the chapters on offer do not shrink once one is chosen.
    QList<NotebookChapter> all;
    QList<NotebookChapter> shown;
};

// Nothing is queued here, unlike in MarksScreenModel: without a key there is nothing to watch, and
// both setNovelKey() and setDatabase() call start().
NotebookModel::NotebookModel(QObject *parent) : QObject(parent), m_lists(std::make_unique<Lists>()) {}

NotebookModel::~NotebookModel() = default;

void NotebookModel::setDatabase(AppDatabase *db)
{
    m_db = db;
    start();
}

AppDatabase &NotebookModel::db()
{
    return databaseOr(m_db);
}

void NotebookModel::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    // The key changes before anything else, because a title read still under way for the last
    // owner compares its own key with this one and is dropped when they differ.
    m_key = key;
    emit novelKeyChanged();
    // The old lists go here and not only by replacement in start(), which returns early for an
    // empty key or an unusable database and would leave the last owner's marks on the page.
    m_lists->highlights.reset();
    m_lists->notes.reset();
    m_lists->all.clear();
    m_lists->shown.clear();
    // Another owner's title and marks are not shown while this one's are read: the page waits instead.
    if (!m_title.isEmpty()) {
        m_title.clear();
        emit titleChanged();
    }
    start();
    emit chaptersChanged();
}

// May run more than once. Assigning a new watcher destroys the one before it together with its
// connections, so a database set after the key simply takes over the lists.
void NotebookModel::start()
{
    if (m_key.isEmpty() || !databaseUsable(m_db))
        return;
    AppDatabase &d = db();
    const QString key = m_key;
    // The names are the tables whose changes run the query again; one left out would leave the
    // page stale after a write to it. The query captures its own copy of the key, because it runs
    // again later, when m_key may be another owner's.
    m_lists->highlights = d.watch<QList<MarkHighlightItem>>(
        {QStringLiteral("highlights"), QStringLiteral("chapters"), QStringLiteral("book_sections")},
        [key](SqlConnection &c) { return MarksQueries::highlightsOf(c, key); });
    m_lists->notes = d.watch<QList<ChapterNoteItem>>(
        {QStringLiteral("chapter_notes"), QStringLiteral("chapters"), QStringLiteral("book_sections")},
        [key](SqlConnection &c) { return MarksQueries::chapterNotesOf(c, key); });
    // Runs when either watcher updates, so the first run may come before the other list has been
    // read. loading() stays true until both have answered, which keeps a half-built notebook from
    // being taken for the whole.
    const auto rebuild = [this] {
        m_lists->all = notebookChapters(m_lists->highlights->value(), m_lists->notes->value());
        // Called with the filter already set, only to fill `shown` again from the new `all`.
        setChapter(m_chapter);
        emit chaptersChanged();
    };
    connect(m_lists->highlights.get(), &QueryWatcherBase::updated, this, rebuild);
    connect(m_lists->notes.get(), &QueryWatcherBase::updated, this, rebuild);
    connect(m_lists->highlights.get(), &QueryWatcherBase::failed, this, &NotebookModel::chaptersChanged);
    connect(m_lists->notes.get(), &QueryWatcherBase::failed, this, &NotebookModel::chaptersChanged);
    auto title = d.run([key](SqlConnection &c) { return MarksQueries::libraryTitleOf(c, key); });
    // The title is read once per start and not watched. A failed read is passed over in silence
    // and leaves the title as it was, since the page can show its marks without one.
    [](QPointer<NotebookModel> self, QString key, auto task) -> QCoro::Task<> {
        try {
            const std::optional<QString> t = co_await std::move(task);
            // The answer may come after the model is gone or has moved on: if the key goes from A
            // to B while A's title is being read, A's title must not appear over B's marks.
            if (self && self->m_key == key && t && self->m_title != *t) {
                self->m_title = *t;
                emit self->titleChanged();
            }
        } catch (const std::exception &) {
        }
    }(this, key, std::move(title));
}

// Any negative number is stored as -1, for all chapters. There is no early return for an unchanged
// chapter, because the rebuild after a database update depends on the filtering below. With
// chapters 0, 3 and 7, a filter of 3 shows one and a filter of 5 shows none.
void NotebookModel::setChapter(int chapter)
{
    m_chapter = chapter < 0 ? -1 : chapter;
    m_lists->shown.clear();
    for (const NotebookChapter &c : std::as_const(m_lists->all))
        if (m_chapter < 0 || c.idx == m_chapter)
            m_lists->shown << c;
    emit chaptersChanged();
}

// A chapter with highlights only has an undefined `note` and an empty `noteBody`. `noteBody` is
// trimmed, while the body inside `note` is the text as stored.
QVariantList NotebookModel::chapters() const
{
    QVariantList out;
    for (const NotebookChapter &c : m_lists->shown)
        out << QVariantMap{{QStringLiteral("idx"), c.idx},
                           {QStringLiteral("title"), c.title},
                           {QStringLiteral("note"), c.note ? QVariant(MarksMaps::item(*c.note)) : QVariant()},
                           {QStringLiteral("noteBody"), c.note ? c.note->body.trimmed() : QString()},
                           {QStringLiteral("highlights"), itemMaps(c.highlights)}};
    return out;
}

QVariantList NotebookModel::chapterIndexes() const
{
    QVariantList out;
    for (const NotebookChapter &c : m_lists->all)
        out << c.idx;
    return out;
}

// Counts what the chapter filter shows, as noteCount() does, so both numbers agree with the list
// beside them.
int NotebookModel::highlightCount() const
{
    int n = 0;
    for (const NotebookChapter &c : m_lists->shown)
        n += int(c.highlights.size());
    return n;
}

int NotebookModel::noteCount() const
{
    return int(std::count_if(m_lists->shown.cbegin(), m_lists->shown.cend(),
                             [](const NotebookChapter &c) { return c.note.has_value(); }));
}

bool NotebookModel::loading() const
{
    // A notebook opened without an owner (a typed or restored address) has nothing to wait for: it is empty.
    if (m_key.isEmpty())
        return false;
    const auto waiting = [](const auto &w) { return !w || (!w->hasValue() && w->error().isEmpty()); };
    // An error in either list ends the waiting even while the other is still being read, so the
    // page can show the error at once.
    return error().isEmpty() && (waiting(m_lists->highlights) || waiting(m_lists->notes));
}

// When both reads have failed, the highlights' error is the one given.
QString NotebookModel::error() const
{
    if (m_lists->highlights && !m_lists->highlights->error().isEmpty())
        return m_lists->highlights->error();
    return m_lists->notes ? m_lists->notes->error() : QString();
}

void NotebookModel::exportMarkdown()
{
    const std::optional<int> chapter = m_chapter < 0 ? std::nullopt : std::optional<int>(m_chapter);
    // An unknown title goes on as none, which makes exportNotes look it up in the library. An
    // empty string would count as a given title and leave the document without one.
    const std::optional<QString> title = m_title.isEmpty() ? std::nullopt : std::optional<QString>(m_title);
    // The export takes copies and never refers to the model, so it runs on and shows its notice
    // even after the notebook has been closed.
    [](AppDatabase &db, QString key, std::optional<int> chapter, std::optional<QString> title) -> QCoro::Task<> {
        AppNotices &notices = AppNotices::instance();
        try {
            auto run = exportNotes(db, key, chapter, NotesExportFormat::markdown, title, HighlightPassage::readChapterText);
            const std::optional<QString> saved = co_await std::move(run);
            // No path means that the user cancelled the save, which calls for no notice.
            if (!saved)
                co_return;
            notices.hideCurrent();
            notices.show(L10n::exportSavedTo(savedFileLocationLabel(*saved)), L10n::exportShowInFolder(),
                         std::chrono::seconds(6), [path = *saved] { ExportedFiles::revealFileInFolder(path); });
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Marks"), QStringLiteral("notes export failed: ") + QString::fromUtf8(e.what()));
            notices.hideCurrent();
            // Failures that notSavedText has words for use those; any other falls back to the
            // general message with the exception's own text.
            notices.showText(ExportedFiles::notSavedText(e).value_or(L10n::commonErrorWithDetail(QString::fromUtf8(e.what()))));
        }
    }(db(), m_key, chapter, title);
}

// The key is percent-encoded so that a character such as & or = in it cannot end the parameter:
// the key "book:7" with chapter 2 gives /notebook?key=book%3A7&ch=2. A negative chapter leaves
// `ch` out, which stands for the whole notebook.
QString NotebookModel::location(const QString &key, int chapter)
{
    QString out = QStringLiteral("/notebook?key=") + QString::fromUtf8(QUrl::toPercentEncoding(key));
    if (chapter >= 0)
        out += QStringLiteral("&ch=") + QString::number(chapter);
    return out;
}

void NotebookModel::openReader(const QString &key, int chapterIdx, const QVariant &highlightOffset)
{
    MarksNav::openReader(key, chapterIdx, QVariant(), highlightOffset);
}

// ---- Bookmark sheet ----

struct BookmarkSheetModel::Lists
{
    std::unique_ptr<QueryWatcher<QList<BookmarkItem>>> bookmarks;
    std::unique_ptr<QueryWatcher<QList<MarkHighlightItem>>> highlights;
    std::unique_ptr<QueryWatcher<QList<ChapterNoteItem>>> notes;
};

BookmarkSheetModel::BookmarkSheetModel(QObject *parent) : QObject(parent), m_lists(std::make_unique<Lists>())
{
    // Every change of the lists also changes the filtered highlights, so this link spares each
    // sender a second signal. The reverse does not hold: a changed filter sends shownChanged
    // alone.
    connect(this, &BookmarkSheetModel::listsChanged, this, &BookmarkSheetModel::shownChanged);
    // The seam is shared by every sheet and names the owner whose sources changed, so others are
    // ignored. Passing `this` as context ends the connection with the model.
    connect(&BookmarkTransferSeam::instance(), &BookmarkTransferSeam::sourcesChanged, this, [this](const QString &key) {
        if (key == m_key)
            emit listsChanged();
    });
}

BookmarkSheetModel::~BookmarkSheetModel() = default;

void BookmarkSheetModel::setDatabase(AppDatabase *db)
{
    m_db = db;
    start();
}

AppDatabase &BookmarkSheetModel::db()
{
    return databaseOr(m_db);
}

void BookmarkSheetModel::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit novelKeyChanged();
    start();
    // The panes wait for this owner's lists rather than keep showing the last owner's.
    emit listsChanged();
}

// Runs again for each new key or database; the new watchers replace the old ones, whose
// connections go with them.
void BookmarkSheetModel::start()
{
    if (m_key.isEmpty() || !databaseUsable(m_db))
        return;
    AppDatabase &d = db();
    const QString key = m_key;
    m_lists->bookmarks = d.watch<QList<BookmarkItem>>(
        {QStringLiteral("bookmarks")}, [key](SqlConnection &c) { return MarksQueries::bookmarksOf(c, key); });
    m_lists->highlights = d.watch<QList<MarkHighlightItem>>(
        {QStringLiteral("highlights"), QStringLiteral("chapters"), QStringLiteral("book_sections")},
        [key](SqlConnection &c) { return MarksQueries::highlightsOf(c, key); });
    m_lists->notes = d.watch<QList<ChapterNoteItem>>(
        {QStringLiteral("chapter_notes"), QStringLiteral("chapters"), QStringLiteral("book_sections")},
        [key](SqlConnection &c) { return MarksQueries::chapterNotesOf(c, key); });
    // The list's type is written out because the three pointers have different types, from which
    // the compiler could not deduce a common one.
    for (QueryWatcherBase *w : std::initializer_list<QueryWatcherBase *>{
             m_lists->bookmarks.get(), m_lists->highlights.get(), m_lists->notes.get()}) {
        connect(w, &QueryWatcherBase::updated, this, &BookmarkSheetModel::listsChanged);
        connect(w, &QueryWatcherBase::failed, this, &BookmarkSheetModel::listsChanged);
    }
}

QVariantList BookmarkSheetModel::bookmarks() const
{
    return m_lists->bookmarks ? itemMaps(m_lists->bookmarks->value()) : QVariantList();
}

QVariantList BookmarkSheetModel::highlights() const
{
    return m_lists->highlights ? itemMaps(m_lists->highlights->value()) : QVariantList();
}

QVariantList BookmarkSheetModel::notes() const
{
    return m_lists->notes ? itemMaps(m_lists->notes->value()) : QVariantList();
}

// Same order as errors(): bookmarks, highlights, notes. Each pane waits and fails by itself, so
// true, false, true means that only the highlights are still without a value.
QVariantList BookmarkSheetModel::loaded() const
{
    const auto has = [](const auto &w) { return w && w->hasValue(); };
    return {has(m_lists->bookmarks), has(m_lists->highlights), has(m_lists->notes)};
}

QVariantList BookmarkSheetModel::errors() const
{
    const auto err = [](const auto &w) { return w ? w->error() : QString(); };
    return {err(m_lists->bookmarks), err(m_lists->highlights), err(m_lists->notes)};
}

// The common end of the filter setters. listsChanged is left out, because the stored lists are the
// same and only the filtered view of them differs.
void BookmarkSheetModel::filterEdited()
{
    emit filterChanged();
    emit shownChanged();
}

void BookmarkSheetModel::setChapterFilter(int chapter)
{
    // Made uniform before the comparison, so that -5 with no chapter chosen counts as no change
    // and sends nothing.
    chapter = chapter < 0 ? -1 : chapter;
    if (chapter == m_filter.chapter)
        return;
    m_filter.chapter = chapter;
    filterEdited();
}

void BookmarkSheetModel::setColorFilter(const QString &key)
{
    if (key == m_filter.color)
        return;
    m_filter.color = key;
    filterEdited();
}

void BookmarkSheetModel::setNoteFilter(bool on)
{
    if (on == m_filter.withNote)
        return;
    m_filter.withNote = on;
    filterEdited();
}

void BookmarkSheetModel::setNewestFirst(bool on)
{
    const HighlightSort sort = on ? HighlightSort::dateDesc : HighlightSort::chapter;
    if (sort == m_filter.sort)
        return;
    m_filter.sort = sort;
    filterEdited();
}

void BookmarkSheetModel::clearFilters()
{
    if (!m_filter.active())
        return;
    // Clearing removes the conditions but keeps the order the user chose, since sorting hides
    // nothing. The values follow the order of the struct's fields: any chapter, any colour, with
    // or without a note.
    m_filter = HighlightFilter{-1, QString(), false, m_filter.sort};
    filterEdited();
}

QVariantList BookmarkSheetModel::shownHighlights() const
{
    return m_lists->highlights ? itemMaps(applyHighlightFilter(m_lists->highlights->value(), m_filter)) : QVariantList();
}

// Taken from all highlights and not from the filtered ones, as the colour list is too; otherwise
// choosing one chapter would remove every other choice.
QVariantList BookmarkSheetModel::highlightChapterList() const
{
    QVariantList out;
    if (m_lists->highlights)
        for (int idx : highlightChapters(m_lists->highlights->value()))
            out << idx;
    return out;
}

QVariantList BookmarkSheetModel::highlightColorList() const
{
    QVariantList out;
    if (m_lists->highlights)
        for (const QString &key : highlightColorKeys(m_lists->highlights->value()))
            out << QVariantMap{{QStringLiteral("key"), key},
                               // As stored: the built-in colours are translucent; a key naming none is neutral.
                               {QStringLiteral("color"), resolveHighlightColor(key)
                                                             ? QColor::fromRgba(*resolveHighlightColor(key))
                                                             : QColor(Qt::transparent)}};
    return out;
}

// The seam's functions may be unset. There are then no sources to offer, and openTransfer() does
// nothing.
QVariantList BookmarkSheetModel::transferSources() const
{
    const auto &sources = BookmarkTransferSeam::instance().sources;
    return sources ? sources(m_key) : QVariantList();
}

void BookmarkSheetModel::openTransfer()
{
    if (const auto &open = BookmarkTransferSeam::instance().open)
        open(this, m_key, transferSources());
}

void BookmarkSheetModel::addBookmark(int chapterIdx, const QString &chapterTitle, double fraction)
{
    [](QPointer<BookmarkSheetModel> self, AppDatabase &db, int idx, QString title, QString key,
       double fraction) -> QCoro::Task<> {
        try {
            BookmarkNotifier bookmarks(db);
            co_await bookmarks.addBookmark(idx, title, key, fraction);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Marks"), QStringLiteral("bookmark add failed: ") + QString::fromUtf8(e.what()));
            // Leaves before the signal, so that the view is not told of a bookmark that was never
            // stored.
            co_return;
        }
        // By now the bookmark is stored, whether or not the sheet is still open; only the signal
        // needs the sheet.
        if (self)
            emit self->bookmarkAdded();
    }(this, db(), chapterIdx, chapterTitle, m_key, fraction);
}

void BookmarkSheetModel::renameBookmark(qint64 id, const QString &label)
{
    BookmarkNotifier bookmarks(db());
    runLogged(bookmarks.renameBookmark(id, label), QStringLiteral("bookmark rename"));
}

void BookmarkSheetModel::deleteBookmark(qint64 id)
{
    BookmarkNotifier bookmarks(db());
    runLogged(bookmarks.deleteBookmark(id), QStringLiteral("bookmark delete"));
}

void BookmarkSheetModel::deleteNote(int chapterIdx)
{
    runLogged([](AppDatabase &db, QString key, int idx) -> QCoro::Task<> {
        ChapterNoteActions notes(db);
        co_await notes.remove(idx, key);
        announceNotesChanged(key);
    }(db(), m_key, chapterIdx),
              QStringLiteral("note delete"));
}

// Also false while the notes have not been read, so only together with the third value of loaded()
// does it mean that the chapter has no note.
bool BookmarkSheetModel::hasNoteFor(int chapterIdx) const
{
    if (!m_lists->notes)
        return false;
    const QList<ChapterNoteItem> &notes = m_lists->notes->value();
    return std::any_of(notes.cbegin(), notes.cend(), [&](const ChapterNoteItem &n) { return n.chapterIdx == chapterIdx; });
}

// ---- Chapter note editor ----

ChapterNoteEditorModel::ChapterNoteEditorModel(QObject *parent) : QObject(parent) {}

AppDatabase &ChapterNoteEditorModel::db()
{
    return databaseOr(m_db);
}

// load() ends here, and a caller that already has the text can use it directly. Both fields are
// set before the signal, so a handler finds the body in place.
void ChapterNoteEditorModel::setInitialBody(const QString &body)
{
    m_initial = body;
    m_loaded = true;
    emit loadedChanged();
}

void ChapterNoteEditorModel::load()
{
    // The key and the chapter are taken at the moment of the call, so both have to be set before
    // load().
    [](QPointer<ChapterNoteEditorModel> self, AppDatabase &db, QString key, int idx) -> QCoro::Task<> {
        QString body;
        try {
            ChapterNoteActions notes(db);
            body = co_await notes.bodyOf(idx, key);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Marks"), QStringLiteral("note read failed: ") + QString::fromUtf8(e.what()));
        }
        if (self)
            self->setInitialBody(body);
    }(this, db(), m_key, m_chapterIdx);
}

// Saving and removing share this path: remove() writes an empty text. The flag of `saved` says
// whether the text was blank, so "  " reports true and "a" reports false.
void ChapterNoteEditorModel::write(const QString &text)
{
    // A second call during a write is dropped, not queued, and its text is not stored.
    if (m_busy)
        return;
    m_busy = true;
    emit busyChanged();
    [](QPointer<ChapterNoteEditorModel> self, AppDatabase &db, QString key, int idx, QString text) -> QCoro::Task<> {
        // The error is kept for later instead of being signalled in the handler, so that success
        // and failure both pass through the one place that clears the busy state.
        QString error;
        try {
            ChapterNoteActions notes(db);
            co_await notes.save(text, idx, key);
            announceNotesChanged(key);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The note is already written and announced at this point, even if the editor was closed
        // meanwhile; the rest concerns the editor alone.
        if (!self)
            co_return;
        // Cleared before the result is signalled, so that a handler of `failed` can call save()
        // again at once without being turned away as busy.
        self->m_busy = false;
        emit self->busyChanged();
        if (error.isEmpty())
            emit self->saved(text.trimmed().isEmpty());
        else
            emit self->failed(error);
    }(this, db(), m_key, m_chapterIdx, text);
}

void ChapterNoteEditorModel::save(const QString &text)
{
    write(text);
}

void ChapterNoteEditorModel::remove()
{
    write(QString());
}

void MarksNav::openNotebook(const QString &key, int chapter, const QJSValue &onOpenMark)
{
    QVariantMap extra{{QStringLiteral("notebookArgs"), true}};
    // A function cannot be written into an address, so the callback travels beside it in the
    // route's extra data. Anything that is not callable is left out.
    if (onOpenMark.isCallable())
        extra.insert(QStringLiteral("onOpenMark"), QVariant::fromValue(onOpenMark));
    AppRouter::instance().push(NotebookModel::location(key, chapter), extra);
}

void MarksNav::openReader(const QString &key, int chapterIdx, const QVariant &scrollPercent,
                          const QVariant &highlightOffset)
{
    // From QML, "not given" can come as undefined (an invalid variant) or as null (a valid but
    // null one), and both are tested. Otherwise toInt() would turn them into 0, which is a real
    // offset at the start of the chapter. The scroll position below is handled alike.
    const std::optional<int> hl = highlightOffset.isValid() && !highlightOffset.isNull()
                                      ? std::optional<int>(highlightOffset.toInt()) : std::nullopt;
    const std::optional<double> pct = scrollPercent.isValid() && !scrollPercent.isNull()
                                          ? std::optional<double>(scrollPercent.toDouble()) : std::nullopt;
    AppRouter::instance().push(ReaderRoutes::readerLocation(key, chapterIdx, hl, pct));
}

void MarksNav::back()
{
    AppRouter::instance().pop();
}

// Gives the opaque form: the stored colours can be translucent, so the alpha is set to full. The
// fallback for an unknown key is returned untouched.
QColor MarksNav::highlightColor(const QString &key, const QColor &fallback)
{
    const std::optional<QRgb> rgb = resolveHighlightColor(key);
    if (!rgb)
        return fallback;
    QColor c = QColor::fromRgba(*rgb);
    c.setAlpha(255);
    return c;
}

// Keeps the alpha a colour is stored with, unlike highlightColor(). Only the fallback, which comes
// with an alpha of its own, is set to 40 percent.
QColor MarksNav::tileColor(const QString &key, const QColor &fallback)
{
    if (const std::optional<QRgb> rgb = resolveHighlightColor(key))
        return QColor::fromRgba(*rgb);
    QColor c = fallback;
    c.setAlphaF(0.4f);
    return c;
}

QColor MarksNav::accentInk(const QColor &accentText, bool dark)
{
    if (dark)
        return accentText;
    QColor ink = accentText.toRgb();
    // Each step divides the colour's brightness by 1.15 until its luminance is 0.12 or less; a
    // colour already that dark is not changed. Twelve steps are the limit and divide it by about
    // 5.3 in all, so the loop ends for every colour.
    for (int i = 0; i < 12 && colorLuminance(ink) > 0.12; ++i)
        ink = ink.darker(115);
    return ink;
}

QString MarksNav::highlightTime(const QDateTime &at)
{
    return programLocale().toString(at.toLocalTime(), QStringLiteral("MMM d, yyyy \u00B7 HH:mm"));
}

// Created on first use and kept for the whole run, so the code that sets the transfer functions
// and the sheets that call them meet at one object.
BookmarkTransferSeam &BookmarkTransferSeam::instance()
{
    static BookmarkTransferSeam seam;
    return seam;
}

/*
 * Shows a novel's chapters as a flat Qt list model: one header row, then group, chapter and ad
 * rows laid out by layoutChapterRows(). Setting the key runs attach(), which clears everything and
 * starts watchers on the novel, its chapters, its reading index and its read overrides. The first
 * layout waits in maybeInitialise() until the chapter count and the reading index are both known,
 * in whichever order they arrive. After that, layout changes go through rebuild() or
 * toggleGroup(), while changed titles, marks and downloads only go through refreshChapterRows().
 * Row contents are worked out on demand in data() from the cached watcher values.
 */
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "features/library/domain/shelf_facts.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/data/chapter_word_counts.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_wpm.h"
#include "shared/navigation/reader_location.h"
#include "l10n/gen/keys/library.h"
#include "shared/utils/text_utils.h"
#include "l10n/localizations.h"

#include <QMetaMethod>

namespace {

// A null, empty or whitespace-only custom title all count as having none, so the translated or
// source title can take its place.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Reads the chapter rows of one novel, keyed by chapter index. Columns are taken by the type they
// actually hold: a NULL or a value of another type leaves the item's default instead of failing
// the whole read.
QHash<int, ChapterListItem> readChapterItems(SqlConnection &conn, const QString &key)
{
    QHash<int, ChapterListItem> out;
    auto statement = conn.prepare(QStringLiteral(
        "SELECT idx, title, custom_title, is_downloaded, content_path, cached_at FROM chapters WHERE novel_key = ? "
        "ORDER BY idx ASC"));
    statement->bindAll({key});
    while (statement->step()) {
        ChapterListItem item;
        const SqlValue idx = statement->column(0);
        const qint64 *i = std::get_if<qint64>(&idx);
        // A row without an integer index has no place in the list and is skipped.
        if (!i)
            continue;
        item.idx = int(*i);
        const SqlValue title = statement->column(1);
        if (const QString *t = std::get_if<QString>(&title))
            item.title = *t;
        const SqlValue custom = statement->column(2);
        if (const QString *c = std::get_if<QString>(&custom))
            item.customTitle = *c;
        const SqlValue downloaded = statement->column(3);
        if (const qint64 *d = std::get_if<qint64>(&downloaded))
            item.isDownloaded = *d != 0;
        const SqlValue path = statement->column(4);
        if (const QString *p = std::get_if<QString>(&path))
            item.contentPath = *p;
        const SqlValue cached = statement->column(5);
        // cached_at is stored in seconds and Qt wants milliseconds, so a stored 1000 becomes
        // 1000000. A NULL leaves cachedAt an invalid QDateTime.
        if (const qint64 *c = std::get_if<qint64>(&cached))
            item.cachedAt = QDateTime::fromMSecsSinceEpoch(*c * 1000, Qt::UTC);
        out.insert(item.idx, std::move(item));
    }
    return out;
}

} // namespace

// Starts with the header row alone, so row 0 exists before a novel key is set. The connections
// made here last for the whole life of the model; those that belong to one novel are made in
// attach().
NovelChapterListModel::NovelChapterListModel(AppDatabase *db, ChapterSyncService *sync, ChapterWordCounts *counts,
                                             QObject *parent)
    : QAbstractListModel(parent), m_db(db), m_sync(sync), m_counts(counts)
{
    if (!m_counts)
        m_counts = &ChapterWordCounts::instance();
    connect(m_counts, &ChapterWordCounts::countsAdded, this, &NovelChapterListModel::onCountsAdded);
    // The rows' fallback titles and the status line are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        rebuild();
        emit headerChanged();
    });
    m_sortConnection = connect(&ChapterSortDescNotifier::instance(), &ChapterSortDescNotifier::stateChanged, this, [this] {
        rebuild();
        emit headerChanged();
    });
    m_rows.append(Row{{}, true});
}

// Cuts the sort signal while the members still exist; QObject's own disconnecting happens only
// after they have been destroyed.
NovelChapterListModel::~NovelChapterListModel()
{
    disconnect(m_sortConnection);
}

AppDatabase &NovelChapterListModel::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// The old novel's watchers are destroyed before the key changes, so none of their updates can land
// under the new key.
void NovelChapterListModel::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    detach();
    m_key = key;
    emit novelKeyChanged();
    attach();
}

void NovelChapterListModel::setTitleSource(QObject *source)
{
    if (source == m_titleSource)
        return;
    m_titleSource = source;
    // The present state is recorded before the signals are connected. Otherwise the first refresh
    // from a source that was ready all along would look like a change to ready and ask for the
    // open groups a second time.
    m_sourceWasReady = sourceAiReady();
    connectTitleSource();
    emit titleSourceChanged();
    refreshChapterRows();
    requestOpenGroupTitles();
}

// Connected by its signature text in connectTitleSource(), so renaming this slot breaks the link
// without a compile error.
void NovelChapterListModel::refreshTitlesFromSource()
{
    refreshChapterRows();
    // Translation that just became possible asks for the open groups once.
    const bool ready = sourceAiReady();
    if (ready && !m_sourceWasReady)
        requestOpenGroupTitles();
    m_sourceWasReady = ready;
}

bool NovelChapterListModel::sourceAiReady() const
{
    if (!m_titleSource)
        return false;
    const QVariant ready = m_titleSource->property("aiReady");
    return !ready.isValid() || ready.toBool();
}

// m_expanded holds the first chapter index of each open group, not the group number: with groups
// of 100, group 2 is stored as 200.
void NovelChapterListModel::requestOpenGroupTitles()
{
    if (!m_initialised)
        return;
    for (const int start : std::as_const(m_expanded))
        requestTitles(start, chapterGroupEnd(start, chapterCount()));
}

// Before the first layout the position is only stored; maybeInitialise() picks it up when it
// builds the rows.
void NovelChapterListModel::setAdPosition(int position)
{
    if (position == m_adPosition)
        return;
    m_adPosition = position;
    emit adPositionChanged();
    if (m_initialised)
        rebuild();
}

// Switching on starts the sync for the current novel at once. Switching off does not stop a sync
// already started; it only keeps later attach() calls from starting one.
void NovelChapterListModel::setSyncChapters(bool sync)
{
    if (sync == m_syncChapters)
        return;
    m_syncChapters = sync;
    emit syncChaptersChanged();
    if (sync && !m_key.isEmpty()) {
        ChapterSyncService &service = m_sync ? *m_sync : ChapterSyncService::instance();
        service.start(m_key);
    }
}

// Uses the meta-object because the source may be any QObject class. Connections to the former
// source are dropped first, so it can no longer trigger refreshes here.
void NovelChapterListModel::connectTitleSource()
{
    for (const QMetaObject::Connection &c : std::as_const(m_titleConnections))
        disconnect(c);
    m_titleConnections.clear();
    if (!m_titleSource)
        return;
    const QMetaObject *meta = m_titleSource->metaObject();
    const int refresh = metaObject()->indexOfMethod("refreshTitlesFromSource()");
    // Only the first signal found, in this order, is connected. A source that has several of them
    // would otherwise refresh the rows more than once for one change.
    for (const char *signal : {"chapterTitlesChanged()", "changed()", "stateChanged()"}) {
        const int index = meta->indexOfSignal(signal);
        if (index < 0)
            continue;
        m_titleConnections << connect(m_titleSource, meta->method(index), this, metaObject()->method(refresh));
        break;
    }
}

// Resets to the header row and then watches the current key. The state is cleared before any
// watcher exists, so a first update cannot be wiped by the reset. An empty key stops after the
// clearing and leaves an empty list.
void NovelChapterListModel::attach()
{
    // Each attach gets its own number, which a coroutine compares after waiting to learn whether
    // the model has since moved to another novel.
    const quint64 generation = ++m_generation;
    beginResetModel();
    m_novel.reset();
    m_chapters.clear();
    m_overrides.clear();
    m_readingIndex.reset();
    m_progressLoaded = false;
    m_initialised = false;
    m_expanded.clear();
    m_rows = {Row{{}, true}};
    m_rowOfChapter.clear();
    m_countKeyChapter.clear();
    endResetModel();
    emit headerChanged();
    emit layoutRebuilt();
    if (m_key.isEmpty())
        return;

    AppDatabase &database = db();
    auto novel = database.watchNovelByKey(m_key);
    auto *typedNovel = novel.get();
    connect(typedNovel, &QueryWatcherBase::updated, this, &NovelChapterListModel::onNovel);
    m_novelWatcher = std::move(novel);

    // The query runs again whenever the watcher refreshes, long after this function has returned,
    // so it holds its own copy of the key.
    const QString key = m_key;
    auto chapters = database.watch<QHash<int, ChapterListItem>>(
        {QStringLiteral("chapters")}, [key](SqlConnection &conn) { return readChapterItems(conn, key); });
    connect(chapters.get(), &QueryWatcherBase::updated, this, &NovelChapterListModel::onChapters);
    m_chapterWatcher = std::move(chapters);

    m_progress = std::make_unique<ReadingProgressWatch>(m_key, &database);
    connect(m_progress.get(), &ReadingProgressWatch::changed, this, &NovelChapterListModel::onReadingIndex);

    m_overridesWatch = std::make_unique<ChapterReadOverrides>(m_key, &database);
    connect(m_overridesWatch.get(), &ChapterReadOverrides::changed, this, &NovelChapterListModel::onOverrides);

    if (m_syncChapters) {
        ChapterSyncService &service = m_sync ? *m_sync : ChapterSyncService::instance();
        service.start(m_key);
    }
    // A speed given through setWordsPerMinute() wins over the stored one. Loading does not set
    // m_wpmSet, so without such a call each attach loads the speed afresh.
    if (!m_wpmSet) {
        const QDateTime now = AppScope::instance().clock().now();
        // The values are passed as parameters, not captured: a coroutine keeps its parameters in
        // its frame, while the captures would die with this temporary lambda at the first
        // suspension.
        [](QPointer<NovelChapterListModel> self, QDateTime at, quint64 gen) -> QCoro::Task<> {
            auto loading = ReaderWpm::load(at);
            const int wpm = co_await loading;
            // While the load was pending the model may have been destroyed, switched to another
            // novel or given a speed directly; in each case the loaded value is dropped.
            if (self && self->m_generation == gen && !self->m_wpmSet) {
                self->m_wpm = wpm;
                emit self->wordsPerMinuteChanged();
                self->refreshChapterRows();
            }
        }(QPointer<NovelChapterListModel>(this), now, generation);
    }
}

// Stops the updates only. The cached values and rows of the old novel stay until attach() clears
// them.
void NovelChapterListModel::detach()
{
    m_novelWatcher.reset();
    m_chapterWatcher.reset();
    m_progress.reset();
    m_overridesWatch.reset();
}

// Also the path for live updates from onNovel(). Once the list is built, only a different chapter
// count lays the rows out again; other changes to the novel touch just the header, so scrolling
// and open groups are left alone.
void NovelChapterListModel::setNovelForTests(const NovelLocal &novel)
{
    // Taken before m_novel is replaced, since chapterCount() reads from it.
    const int before = chapterCount();
    m_novel = std::make_unique<NovelLocal>(novel);
    emit headerChanged();
    if (!m_initialised)
        maybeInitialise();
    else if (before != chapterCount())
        rebuild();
}

void NovelChapterListModel::setWordsPerMinute(int wpm)
{
    // Set even when the speed is unchanged, so that a load still pending cannot overwrite a value
    // that was given on purpose.
    m_wpmSet = true;
    if (wpm == m_wpm)
        return;
    m_wpm = wpm;
    emit wordsPerMinuteChanged();
    refreshChapterRows();
}

void NovelChapterListModel::onNovel()
{
    // The cast is unchecked and relies on attach() storing exactly this watcher type; the two must
    // change together.
    auto *watcher = static_cast<QueryWatcher<std::optional<NovelLocal>> *>(m_novelWatcher.get());
    const std::optional<NovelLocal> &row = watcher->value();
    if (!row) {
        if (m_novel) {
            m_novel.reset();
            emit headerChanged();
        }
        return;
    }
    setNovelForTests(*row);
}

// The number of rows comes from the novel's chapter count, not from these records, so new records
// only refresh contents. Titles are requested when the records go from none to some; later updates
// do not ask again.
void NovelChapterListModel::onChapters()
{
    auto *watcher = static_cast<QueryWatcher<QHash<int, ChapterListItem>> *>(m_chapterWatcher.get());
    const bool first = m_chapters.isEmpty();
    m_chapters = watcher->value();
    refreshChapterRows();
    if (first)
        requestOpenGroupTitles();
}

void NovelChapterListModel::onReadingIndex()
{
    // Tells "loaded, but nothing read yet" from "not loaded yet", as m_readingIndex is empty in
    // both cases.
    m_progressLoaded = true;
    m_readingIndex = m_progress->chapterIdx();
    if (!m_initialised)
        maybeInitialise();
    else
        refreshChapterRows();
    // Needed even when no row moved, because the readingIndex property notifies through this
    // signal.
    emit layoutRebuilt();
}

void NovelChapterListModel::onOverrides()
{
    m_overrides = m_overridesWatch->value();
    refreshChapterRows();
}

// Called both when the novel arrives and when the reading index does; whichever comes last does
// the work. Runs once per attached novel, so a later change of the reading index does not open
// another group.
void NovelChapterListModel::maybeInitialise()
{
    if (m_initialised || !m_progressLoaded || chapterCount() <= 0)
        return;
    // Must be set before rebuild(), which lays out nothing but the header row until then.
    m_initialised = true;
    m_expanded.insert(initialChapterGroup(m_readingIndex, chapterCount()) * kChapterGroupSize);
    rebuild();
    const int start = initialChapterGroup(m_readingIndex, chapterCount()) * kChapterGroupSize;
    requestTitles(start, chapterGroupEnd(start, chapterCount()));
}

// Zero while no novel is loaded, and a negative stored count is treated as zero.
int NovelChapterListModel::chapterCount() const
{
    return m_novel ? int(std::max<qint64>(0, m_novel->chapterCount)) : 0;
}

bool NovelChapterListModel::showCheckButton() const
{
    return !m_key.isEmpty() && !m_key.startsWith(QLatin1String("local:"));
}

bool NovelChapterListModel::descending() const
{
    return ChapterSortDescNotifier::instance().state();
}

// Local novels have no status and completed ones show no time. The other two modes add when the
// last check was, or the "never" text if no valid time is stored.
QString NovelChapterListModel::statusText() const
{
    if (!m_novel)
        return {};
    QString text;
    switch (updateCheckModeOf(*m_novel)) {
    case UpdateCheckMode::local:
        return {};
    case UpdateCheckMode::completed:
        return L10n::libraryUpdateStatusCompleted();
    case UpdateCheckMode::automatic:
        text = L10n::libraryUpdateStatusAuto();
        break;
    case UpdateCheckMode::manual:
        text = L10n::libraryUpdateStatusManual();
        break;
    }
    const QString when = m_novel->lastCheckedAt && m_novel->lastCheckedAt->isValid()
        ? formatRelativeTime(*m_novel->lastCheckedAt, RelativeTimeTexts{})
        : L10n::libraryUpdateStatusNever();
    return text + QStringLiteral(" · ") + when;
}

QString NovelChapterListModel::statusIcon() const
{
    if (!m_novel)
        return {};
    switch (updateCheckModeOf(*m_novel)) {
    case UpdateCheckMode::automatic:
        return QStringLiteral("autorenew");
    case UpdateCheckMode::manual:
        return QStringLiteral("touch_app");
    case UpdateCheckMode::completed:
        return QStringLiteral("check_circle");
    case UpdateCheckMode::local:
        break;
    }
    return {};
}

bool NovelChapterListModel::statusStale() const
{
    return m_novel && isStaleManual(*m_novel);
}

bool NovelChapterListModel::statusTappable() const
{
    return m_novel && updateCheckModeOf(*m_novel) == UpdateCheckMode::manual;
}

// Lays everything out again with a model reset, for changes that can move any row: sort order,
// language, ad position or chapter count.
void NovelChapterListModel::rebuild()
{
    beginResetModel();
    m_rows = {Row{{}, true}};
    m_rowOfChapter.clear();
    if (m_initialised) {
        for (const ChapterListRow &row : layoutChapterRows(chapterCount(), m_expanded, descending(), m_adPosition))
            m_rows.append(Row{row, false});
        // Positions are taken from the finished list, so they include the header: the first row of
        // the layout is row 1.
        for (int i = 0; i < m_rows.size(); ++i) {
            if (!m_rows.at(i).top && m_rows.at(i).row.kind == ChapterListRow::Kind::chapter)
                m_rowOfChapter.insert(m_rows.at(i).row.chapterIdx, i);
        }
    }
    endResetModel();
    emit layoutRebuilt();
}

// Opens or closes a group with row insertions or removals instead of a reset, so the view can keep
// its position and animate. An unknown group, or a list not yet built, is ignored.
void NovelChapterListModel::toggleGroup(int group)
{
    const int groups = chapterGroupCount(chapterCount());
    if (!m_initialised || group < 0 || group >= groups)
        return;
    int header = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).top && m_rows.at(i).row.kind == ChapterListRow::Kind::group && m_rows.at(i).row.group == group) {
            header = i;
            break;
        }
    }
    if (header < 0)
        return;
    const int start = group * kChapterGroupSize;
    const bool opening = !m_expanded.contains(start);
    if (opening)
        m_expanded.insert(start);
    else
        m_expanded.remove(start);
    // The new layout is worked out in full first, because Qt must be told the affected range
    // before the rows change.
    QList<Row> rows{Row{{}, true}};
    for (const ChapterListRow &row : layoutChapterRows(chapterCount(), m_expanded, descending(), m_adPosition))
        rows.append(Row{row, false});
    // The difference in size is the number of rows that appear or vanish directly below the
    // group's header. With the header at row 3 and 100 chapters, opening inserts rows 4 to 103 (4
    // + 100 - 1), and closing gives -100 and removes 4 to 103 (4 + 100 - 1).
    const int delta = int(rows.size() - m_rows.size());
    const int first = header + 1;
    if (delta > 0)
        beginInsertRows({}, first, first + delta - 1);
    else if (delta < 0)
        beginRemoveRows({}, first, first - delta - 1);
    m_rows = std::move(rows);
    // The lookup is renewed before the end call, since views may read the model as soon as they
    // are told that the rows changed.
    m_rowOfChapter.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).top && m_rows.at(i).row.kind == ChapterListRow::Kind::chapter)
            m_rowOfChapter.insert(m_rows.at(i).row.chapterIdx, i);
    }
    if (delta > 0)
        endInsertRows();
    else if (delta < 0)
        endRemoveRows();
    // The header row itself stays in place, so its changed expanded state has to be announced
    // separately.
    const QModelIndex at = index(header);
    emit dataChanged(at, at, {ExpandedRole});
    if (opening)
        requestTitles(start, chapterGroupEnd(start, chapterCount()));
}

// Flips the shared flag only; the rebuild comes back through the stateChanged connection made in
// the constructor.
void NovelChapterListModel::toggleSort()
{
    ChapterSortDescNotifier::instance().toggle();
}

// For changes that keep every row where it is. The range skips the header at row 0 but includes
// group and ad rows, which simply answer their neutral values again.
void NovelChapterListModel::refreshChapterRows()
{
    if (m_rows.size() > 1)
        emit dataChanged(index(1), index(int(m_rows.size()) - 1),
                         {TitleRole, ReadRole, CurrentRole, DownloadedRole, ReadMinutesRole});
    emit chaptersUpdated();
}

// Asks the source to prepare titles for an inclusive range of chapters. Chapters without a stored
// record, with a custom title or with a blank source title are left out, as there is nothing to
// translate.
void NovelChapterListModel::requestTitles(int from, int to)
{
    // The method is looked up beforehand because it is optional, and invoking a missing one makes
    // Qt log a warning.
    if (!m_titleSource || !sourceAiReady()
        || m_titleSource->metaObject()->indexOfMethod("ensureChapterTitles(QVariantMap)") < 0)
        return;
    QVariantMap wanted;
    for (int idx = from; idx <= to; ++idx) {
        const auto it = m_chapters.constFind(idx);
        if (it == m_chapters.constEnd() || !blank(it->customTitle) || it->title.trimmed().isEmpty())
            continue;
        wanted.insert(QString::number(idx), it->title);
    }
    if (!wanted.isEmpty())
        QMetaObject::invokeMethod(m_titleSource, "ensureChapterTitles", Q_ARG(QVariantMap, wanted));
}

bool NovelChapterListModel::isRead(int idx) const
{
    return isChapterRead(m_readingIndex, idx, m_overrides);
}

QString NovelChapterListModel::titleShown(int idx) const
{
    const auto it = m_chapters.constFind(idx);
    if (it == m_chapters.constEnd())
        return L10n::libraryChapterNumber(QVariant(idx + 1));
    if (blank(it->customTitle) && m_titleSource) {
        QString translated;
        // The call fails when the source has no such method, and an empty answer means no
        // translation; both fall through to the source title. A return value needs a direct call,
        // so the source must live in this object's thread.
        const bool ok = QMetaObject::invokeMethod(m_titleSource, "chapterTitleFor", Q_RETURN_ARG(QString, translated),
                                                  Q_ARG(int, idx), Q_ARG(QString, it->title));
        if (ok && !translated.trimmed().isEmpty())
            return translated;
    }
    const QString shown = blank(it->customTitle) ? it->title : it->customTitle->trimmed();
    // Indices start at 0 and shown numbers at 1, so an untitled chapter 0 reads as number 1.
    if (shown.trimmed().isEmpty())
        return L10n::libraryChapterNumber(QVariant(idx + 1));
    return shown;
}

// Answers 0 while the time is unknown. A missing word count is requested on the way, so counting
// starts only for chapters whose minutes are actually read; onCountsAdded() then refreshes the
// row, and the second read finds the count.
int NovelChapterListModel::readMinutes(int idx) const
{
    const auto it = m_chapters.constFind(idx);
    if (it == m_chapters.constEnd() || !it->isDownloaded || it->contentPath.isEmpty() || !m_counts)
        return 0;
    QString path;
    try {
        path = ChapterStorage::resolve(it->contentPath);
    } catch (const std::exception &) {
        return 0; // a stored path outside the chapter store is never read
    }
    if (path.isEmpty())
        return 0;
    const QString key = chapterWordCountKey(path, it->cachedAt);
    const std::optional<int> words = m_counts->count(key);
    if (!words) {
        // Noted before the request, so the chapter can be found however soon the count arrives.
        // The member is mutable because data() is const.
        m_countKeyChapter.insert(key, idx);
        m_counts->request(path, it->cachedAt);
        return 0;
    }
    if (*words <= 0)
        return 0;
    return estimateReadMinutes(*words, m_wpm);
}

// The counts may be shared with other models, so keys not requested here are skipped. A chapter
// whose group is closed has no row to refresh; its count is read when the group opens.
void NovelChapterListModel::onCountsAdded(const QStringList &keys)
{
    for (const QString &key : keys) {
        const auto chapter = m_countKeyChapter.constFind(key);
        if (chapter == m_countKeyChapter.constEnd())
            continue;
        const int row = m_rowOfChapter.value(*chapter, -1);
        if (row < 0)
            continue;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {ReadMinutesRole});
    }
}

int NovelChapterListModel::rowOfChapter(int idx) const
{
    return m_rowOfChapter.value(idx, -1);
}

// A snapshot that does not follow later changes. An absent reading index is passed as an invalid
// QVariant, because 0 would mean the first chapter.
QVariantMap NovelChapterListModel::actionContext(int idx) const
{
    return {{QStringLiteral("novelKey"), m_key},
            {QStringLiteral("chapterIdx"), idx},
            {QStringLiteral("chapterCount"), chapterCount()},
            {QStringLiteral("readingIndex"), m_readingIndex ? QVariant(*m_readingIndex) : QVariant()},
            {QStringLiteral("read"), isRead(idx)},
            {QStringLiteral("overrides"), overridesToVariant(m_overrides)},
            {QStringLiteral("title"), titleShown(idx)}};
}

QString NovelChapterListModel::readerLocation(int idx) const
{
    return ReaderRoutes::readerLocation(m_key, idx);
}

void NovelChapterListModel::checkForUpdates()
{
    // One check at a time: the flag stays set until the outcome has arrived.
    if (m_checking || !m_novel)
        return;
    m_checking = true;
    emit checkingChanged();
    // The novel is passed by value, since a watcher update may replace m_novel while the check is
    // running.
    [](QPointer<NovelChapterListModel> self, NovelLocal novel) -> QCoro::Task<> {
        const QString key = novel.novelKey;
        QPointer<ChapterSyncService> sync = self->m_sync ? self->m_sync.data() : &ChapterSyncService::instance();
        // May be called while the check is still going on, when the model or the sync service
        // could already be gone, so both are tested on each call.
        std::function<void()> seeded = [self, sync, key] {
            if (self && sync)
                sync->restart(key);
        };
        auto checking = NovelUpdateChecker::instance().check(novel, seeded);
        const CheckUpdateOutcome outcome = co_await checking;
        if (!self)
            co_return;
        // Cleared before the outcome is announced, so a handler of checkFinished already sees the
        // check as ended and may start another.
        self->m_checking = false;
        emit self->checkingChanged();
        if (std::holds_alternative<CheckUpdateNewChapters>(outcome))
            emit self->checkFinished(L10n::libraryNewChaptersFound(), 2000);
        else if (std::holds_alternative<CheckUpdateNoChange>(outcome))
            emit self->checkFinished(L10n::libraryNoNewChapters(), 2000);
        else if (const auto *needs = std::get_if<CheckUpdateNeedsInteraction>(&outcome))
            emit self->checkFinished(L10n::libraryUpdateFailed(needs->reason), 3000);
        else if (const auto *failed = std::get_if<CheckUpdateFailed>(&outcome))
            emit self->checkFinished(L10n::libraryUpdateFailed(failed->error), 3000);
    }(QPointer<NovelChapterListModel>(this), *m_novel);
}

// The list is flat: an actual row has no children, and only the invalid root index has rows.
int NovelChapterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NovelChapterListModel::chapterData(int idx, int role) const
{
    switch (role) {
    case ChapterIdxRole:
        return idx;
    case NumberRole:
        return paddedChapterNumber(idx + 1);
    case TitleRole:
        return titleShown(idx);
    case ReadRole:
        return isRead(idx);
    case CurrentRole:
        return m_readingIndex && *m_readingIndex == idx;
    case DownloadedRole: {
        const auto it = m_chapters.constFind(idx);
        return it != m_chapters.constEnd() && it->isDownloaded;
    }
    case ReadMinutesRole:
        return readMinutes(idx);
    default:
        return {};
    }
}

// Roles are answered in stages: the header row first, then the roles shared by all layout rows,
// and last those that only chapter rows fill.
QVariant NovelChapterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    // Every role answers a value of its type on every row, so a view that changes a row's kind never sees
    // an undefined value on the way.
    const auto neutral = [role]() -> QVariant {
        switch (role) {
        case NumberRole:
        case TitleRole:
            return QString();
        case ReadRole:
        case CurrentRole:
        case DownloadedRole:
        case ExpandedRole:
            return false;
        case ChapterIdxRole:
            return -1;
        // Covers the group, range and reading-time roles, which are numbers.
        default:
            return 0;
        }
    };
    if (r.top) {
        if (role == KindRole)
            return QStringLiteral("top");
        if (role == RowKeyRole)
            return QStringLiteral("chapters-header");
        return neutral();
    }
    const ChapterListRow &row = r.row;
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case ChapterListRow::Kind::group:
            return QStringLiteral("group");
        case ChapterListRow::Kind::ad:
            return QStringLiteral("ad");
        case ChapterListRow::Kind::chapter:
            return QStringLiteral("chapter");
        }
        return {};
    case RowKeyRole:
        return chapterRowKey(row);
    case GroupRole:
        return row.group;
    case ExpandedRole:
        return m_expanded.contains(row.group * kChapterGroupSize);
    case RangeFirstRole:
        return chapterGroupLabelRange(row.group, chapterCount(), descending()).first;
    case RangeLastRole:
        return chapterGroupLabelRange(row.group, chapterCount(), descending()).second;
    default:
        break;
    }
    // Group and ad rows still give the chapter index stored in their layout row; the other chapter
    // roles are neutral for them.
    if (row.kind != ChapterListRow::Kind::chapter)
        return role == ChapterIdxRole ? QVariant(row.chapterIdx) : neutral();
    return chapterData(row.chapterIdx, role);
}

// These names are what QML delegates bind to, so a new Role also needs an entry here, and a
// changed name breaks its bindings at run time only.
QHash<int, QByteArray> NovelChapterListModel::roleNames() const
{
    return {{KindRole, "kind"},         {RowKeyRole, "rowKey"},       {GroupRole, "group"},
            {ExpandedRole, "expanded"}, {RangeFirstRole, "rangeFirst"}, {RangeLastRole, "rangeLast"},
            {ChapterIdxRole, "chapterIdx"}, {NumberRole, "number"},   {TitleRole, "title"},
            {ReadRole, "read"},         {CurrentRole, "current"},     {DownloadedRole, "downloaded"},
            {ReadMinutesRole, "readMinutes"}};
}

/*
 * Builds the flat row list behind a chapter drawer and keeps its marks and titles current. Inputs
 * such as the current index, the chapter count and the loaded list are stored in members, and
 * rebuild() derives the rows from them in one pass. Changes to titles, notes or downloads skip
 * that pass and send dataChanged, so the view keeps its position. Loading is asynchronous: load()
 * raises m_loadSerial, and a result is used only if the serial it started with is still the
 * newest. A new family key needs a following load(), because setFamilyKey() does not read the
 * list.
 */
#include "features/reader/screen/chapter_drawer_model.h"

#include <algorithm>

#include "core/logging/log.h"
#include "core/storage/book_storage.h"
#include "features/library/domain/shelf_facts.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/localizations.h"
#include "l10n/gen/keys/library.h"

#include <QPointer>

using namespace ReaderScreenRules;

ChapterDrawerModel::ChapterDrawerModel(QObject *parent) : QAbstractListModel(parent)
{
    m_sortConnection = connect(&ChapterSortDescNotifier::instance(), &ChapterSortDescNotifier::stateChanged, this,
                               &ChapterDrawerModel::rebuild);
    // The signal names the family key whose notes changed, so changes to other novels cause no
    // read here.
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::chapterNotesChanged, this, [this](const QString &key) {
        if (key == m_familyKey)
            runLoadNotes();
    });
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::textViewsChanged, this, &ChapterDrawerModel::retitle);
    // The group headers and the numbered titles of untitled chapters are the program's words.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ChapterDrawerModel::rebuild);
}

// Works on the built rows instead of calling rebuild(), since a model reset would make the view
// lose its place each time translated titles arrive.
void ChapterDrawerModel::retitle()
{
    // Without a translation view no title can have changed, and a plain list shows the list's own
    // titles, which titleOf() would replace.
    if (!m_translation || m_plain)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        if (row.kind != Row::Kind::chapter)
            continue;
        QString title = titleOf(row.chapterIdx);
        // Rows whose title came out the same send no signal, so a change to one title repaints one
        // row.
        if (title == row.title)
            continue;
        row.title = std::move(title);
        emit dataChanged(index(i), index(i), {TitleRole});
    }
}

void ChapterDrawerModel::setNoteIndexes(QSet<int> indexes)
{
    // An unchanged set ends here, so a repeated read of the same notes does not make the view
    // refresh its rows.
    if (indexes == m_noted)
        return;
    m_noted = std::move(indexes);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {NotedRole});
}

// The chapters with a note, when the notes area says how to read them; none while unknown or on failure.
QCoro::Task<> ChapterDrawerModel::runLoadNotes()
{
    // With no reader installed the marks stay as they are.
    const auto &read = ReaderScreenHooks::instance().chapterNoteIndexesFor;
    if (!read)
        co_return;
    // The model may be destroyed while the read is suspended. The guarded pointer turns null then,
    // and after the co_await members are reached through it alone.
    QPointer<ChapterDrawerModel> self(this);
    // The key is copied because m_familyKey may change during the read; marks that belong to the
    // earlier key are then dropped by the comparison below.
    const QString key = m_familyKey;
    try {
        auto indexes = read(key);
        QSet<int> noted = co_await std::move(indexes);
        if (self && self->m_familyKey == key)
            self->setNoteIndexes(std::move(noted));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("chapter note marks failed: ") + QString::fromUtf8(e.what()));
    }
}

void ChapterDrawerModel::setFamilyKey(const QString &key)
{
    if (key == m_familyKey)
        return;
    m_familyKey = key;
    // The read marks as stored: a chapter jumped over carries an unread mark, one read to its end a read one.
    m_readOverrides.clear();
    // Assigning the new watch destroys the previous one, so only one watch is held at a time. Each
    // report goes through setReadOverrides(), which replaces the whole map and rebuilds.
    m_readWatch = ReaderChapterMarks::instance().watchMarks(key, [this](const QMap<int, bool> &marks) { setReadOverrides(marks); });
    emit inputsChanged();
}

// Needs a full rebuild rather than a repaint, because the new index can expand another group and
// can move the current entry of a book's contents.
void ChapterDrawerModel::setCurrentIndex(int idx)
{
    if (idx == m_current)
        return;
    m_current = idx;
    emit inputsChanged();
    rebuild();
}

void ChapterDrawerModel::setChapterCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    emit inputsChanged();
    rebuild();
}

void ChapterDrawerModel::setPlainList(bool plain)
{
    if (plain == m_plain)
        return;
    m_plain = plain;
    emit inputsChanged();
    rebuild();
}

// "fetching" is the data state with nothing to show and no count known. An empty list with a count
// of 250 is still "data", since numbered rows can be made from the count alone.
QString ChapterDrawerModel::status() const
{
    switch (m_state) {
    case ListState::loading:
        return QStringLiteral("loading");
    case ListState::error:
        return QStringLiteral("error");
    case ListState::data:
        break;
    }
    // An empty plain list is an answer like any other; the drawer waits for a list of unknown length.
    return !m_plain && m_chapters.isEmpty() && m_count == 0 ? QStringLiteral("fetching") : QStringLiteral("data");
}

bool ChapterDrawerModel::descending() const
{
    return ChapterSortDescNotifier::instance().state();
}

int ChapterDrawerModel::total() const
{
    // Starting at -1 makes an empty list count as 0 chapters. With a highest index of 119 and a
    // count of 100 the total is 120, so a listed chapter past the announced count still gets a
    // row.
    int highest = -1;
    for (const ChapterInfo &c : m_chapters)
        highest = std::max(highest, c.idx);
    return std::max(m_count, highest + 1);
}

int ChapterDrawerModel::groupCount() const
{
    return drawerGroupCount(total());
}

// Searches the built rows only, so a current chapter inside a collapsed group gives -1. A header
// also carries a chapter index, which is why the kind is compared as well.
int ChapterDrawerModel::currentRow() const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows.at(i);
        if (r.kind == Row::Kind::chapter && r.chapterIdx == m_current)
            return i;
        if (r.kind == Row::Kind::entry && i == m_bookCurrentEntry)
            return i;
    }
    return -1;
}

// Replaces the list and the lookup tables derived from it, then enters the data state. The tables
// are cleared first so that no title or mark of the previous list remains.
void ChapterDrawerModel::setChapters(QList<ChapterInfo> chapters)
{
    m_chapters = std::move(chapters);
    m_titles.clear();
    m_sparseTitles.clear();
    m_downloaded.clear();
    // Titles by index in a dense list (chapter lists are numbered from 0 without gaps as a rule); an index far
    // beyond the list's length goes to a side table so a stray number cannot make the list huge.
    const qsizetype dense = m_chapters.size() * 2 + 1024;
    m_titles.resize(std::min<qsizetype>(dense, m_chapters.size()));
    // An empty title counts as blank too, as all_of is true for no characters. Blank titles are
    // not stored, so titleOf() finds a null slot and makes a numbered title.
    const auto blank = [](const QString &t) {
        return std::all_of(t.cbegin(), t.cend(), [](QChar ch) { return ch.isSpace(); });
    };
    for (const ChapterInfo &c : std::as_const(m_chapters)) {
        // Negative indexes are skipped because they cannot address m_titles. If two chapters share
        // an index, the later one with a title wins.
        if (c.idx >= 0 && !blank(c.title)) {
            if (c.idx < m_titles.size())
                m_titles[c.idx] = c.title;
            else if (c.idx < dense) {
                m_titles.resize(c.idx + 1);
                m_titles[c.idx] = c.title;
            } else {
                m_sparseTitles.insert(c.idx, c.title);
            }
        }
        if (c.isDownloaded)
            m_downloaded.insert(c.idx);
    }
    m_state = ListState::data;
    rebuild();
}

// Takes only the download flags from the given list; titles and order in it are ignored.
void ChapterDrawerModel::updateDownloaded(const QList<ChapterInfo> &chapters)
{
    QSet<int> downloaded;
    for (const ChapterInfo &c : chapters)
        if (c.isDownloaded)
            downloaded.insert(c.idx);
    if (downloaded == m_downloaded)
        return;
    m_downloaded = std::move(downloaded);
    // The stored chapters are brought in line with the new set, so m_chapters and m_downloaded do
    // not disagree.
    for (ChapterInfo &c : m_chapters)
        c.isDownloaded = m_downloaded.contains(c.idx);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DownloadedRole});
}

void ChapterDrawerModel::refreshDownloads()
{
    // The coroutine starts at once and runs on after the task object is dropped; nobody waits for
    // its result.
    auto task = runRefreshDownloads();
    Q_UNUSED(task);
}

QCoro::Task<> ChapterDrawerModel::runRefreshDownloads()
{
    QPointer<ChapterDrawerModel> self(this);
    // The serial is read but not raised, so a refresh does not cancel a load that is under way,
    // while a load started later does cancel the refresh.
    const quint64 serial = m_loadSerial;
    const QString key = m_familyKey;
    try {
        auto list = listSource() ? listSource()(key) : ReaderChapterList::current(key);
        const QList<ChapterInfo> chapters = co_await std::move(list);
        // A full load started meanwhile brings its own marks.
        if (self && serial == self->m_loadSerial && self->m_state == ListState::data)
            self->updateDownloaded(chapters);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("chapter list refresh failed: ") + QString::fromUtf8(e.what()));
    }
}

void ChapterDrawerModel::setLoadFailed()
{
    m_state = ListState::error;
    rebuild();
}

void ChapterDrawerModel::setBookNav(std::optional<BookNav> nav)
{
    m_nav = std::move(nav);
    rebuild();
}

void ChapterDrawerModel::setReadOverrides(QMap<int, bool> overrides)
{
    m_readOverrides = std::move(overrides);
    rebuild();
}

ChapterDrawerModel::ListSource &ChapterDrawerModel::listSource()
{
    // One source is shared by all models. The returned reference lets a caller replace it, and an
    // empty function selects ReaderChapterList.
    static ListSource source;
    return source;
}

void ChapterDrawerModel::load()
{
    auto task = runLoad();
    Q_UNUSED(task);
}

// Shows the loading rows at once, then reads a book's contents, then the chapter list. After each
// wait the serial is compared: if load 1 is still waiting when load 2 starts, load 1 resumes with
// 1 against 2 and leaves without touching anything.
QCoro::Task<> ChapterDrawerModel::runLoad()
{
    QPointer<ChapterDrawerModel> self(this);
    const quint64 serial = ++m_loadSerial;
    const QString key = m_familyKey;
    m_state = ListState::loading;
    // Titles translated for the open reader of a web novel (an imported book has none).
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    m_translation = !key.startsWith(QLatin1String("book:")) && hooks.readerActive() && hooks.translationViewFor
                        ? hooks.translationViewFor(key)
                        : nullptr;
    // Done before the first wait, so the view sees the loading state instead of the rows of the
    // previous list.
    rebuild();
    runLoadNotes();
    if (key.startsWith(QLatin1String("book:"))) {
        // The prefix "book:" has five characters, so "book:abc" reads the contents of "abc".
        auto nav = BookStorage::readNav(key.mid(5));
        const std::optional<QJsonObject> json = co_await std::move(nav);
        if (!self || serial != self->m_loadSerial)
            co_return;
        // No rebuild is made here; the one in setChapters() or setLoadFailed() puts the contents
        // on show.
        self->m_nav = json ? BookNav::fromJson(*json) : std::nullopt;
    }
    try {
        auto list = listSource() ? listSource()(key) : ReaderChapterList::current(key);
        QList<ChapterInfo> chapters = co_await std::move(list);
        if (!self || serial != self->m_loadSerial)
            co_return;
        self->setChapters(std::move(chapters));
    } catch (const std::exception &e) {
        // A superseded load that fails must not put the newer one into the error state.
        if (!self || serial != self->m_loadSerial)
            co_return;
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("chapter list failed: ") + QString::fromUtf8(e.what()));
        self->setLoadFailed();
    }
}

void ChapterDrawerModel::toggleGroup(int group)
{
    // Marks the group as the user's choice before the rebuild. Otherwise closing the current
    // chapter's group would be undone at once, because rebuild() expands that group by default.
    m_touchedGroups.insert(group);
    if (m_expanded.contains(group))
        m_expanded.remove(group);
    else
        m_expanded.insert(group);
    rebuild();
}

// No rebuild is called here, since the constructor connected the notifier's change signal to it.
void ChapterDrawerModel::toggleSort()
{
    ChapterSortDescNotifier::instance().toggle();
}

double ChapterDrawerModel::initialOffset(double viewportHeight, double maxExtent) const
{
    // Leaves three entries visible above the current one: entry 10 starts the view at entry 7.
    // Entries 0 to 3, or no current entry (-1), give offset 0.
    if (bookContents())
        return std::max(0, m_bookCurrentEntry - 3) * kDrawerRowHeight;
    return drawerInitialOffset(m_current, total(), descending(), viewportHeight, maxExtent).value_or(-1);
}

bool ChapterDrawerModel::isRead(int idx) const
{
    return isChapterRead(m_current, idx, m_readOverrides);
}

QString ChapterDrawerModel::titleOf(int idx) const
{
    QString stored;
    // A null title means the slot was never filled. Index 4 without a title is shown as chapter 5;
    // the sum is made in 64 bits so the largest int does not overflow.
    if (idx >= 0 && idx < m_titles.size() && !m_titles.at(idx).isNull()) {
        stored = m_titles.at(idx);
    } else {
        const auto it = m_sparseTitles.constFind(idx);
        stored = it != m_sparseTitles.constEnd() ? *it : L10n::libraryChapterNumber(qint64(idx) + 1);
    }
    return DisplayedTextPipeline::titleFor(idx, stored, m_translation.get());
}

// The branches go by priority: a plain list, then a book's contents whatever the load state, then
// placeholders or groups. A failed load without contents gives no rows.
void ChapterDrawerModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    m_bookCurrentEntry = -1;
    if (m_plain) {
        if (m_state == ListState::data) {
            for (const ChapterInfo &c : std::as_const(m_chapters))
                m_rows.append({Row::Kind::chapter, c.idx, -1, 0, 0, c.title});
        }
    } else if (bookContents()) {
        const int current = bookContentsCurrentEntry(m_nav->toc, m_current);
        for (int i = 0; i < m_nav->toc.size(); ++i) {
            const BookTocEntry &e = m_nav->toc.at(i);
            // Depth is held within 0 to 3, so deeper entries share the last level.
            m_rows.append({Row::Kind::entry, e.section, -1, std::clamp(e.depth, 0, 3), e.offset, e.title});
        }
        m_bookCurrentEntry = current;
    } else if (m_state == ListState::loading) {
        const int known = std::max(m_count, 0);
        for (int i = 0; i < std::min(known, kDrawerPlaceholderRows); ++i)
            m_rows.append({Row::Kind::placeholder, i, -1, 0, 0, {}});
    } else if (m_state == ListState::data) {
        const int all = total();
        const int groups = drawerGroupCount(all);
        const bool desc = descending();
        // The default expansion is stored in m_expanded, so a group opened this way stays open
        // after the current chapter moves on to the next group.
        const int currentGroup = m_current >= 0 ? m_current / kDrawerGroupSize : -1;
        if (currentGroup >= 0 && !m_touchedGroups.contains(currentGroup))
            m_expanded.insert(currentGroup);
        for (int k = 0; k < groups; ++k) {
            // With three groups in descending order, k of 0, 1, 2 gives groups 2, 1, 0.
            const int g = desc ? groups - 1 - k : k;
            const auto [first, last] = drawerGroupRange(g, all);
            // Indexes count from 0 and the shown numbers from 1: a range of 100 to 199 reads 101
            // and 200, swapped when descending.
            const QString header = desc ? L10n::libraryChapterRange(qint64(last) + 1, qint64(first) + 1)
                                        : L10n::libraryChapterRange(qint64(first) + 1, qint64(last) + 1);
            // The header stays when its group is collapsed, since it is the row that opens the
            // group again. It carries the group's first index, so roles meant for chapters must
            // check the kind.
            m_rows.append({Row::Kind::header, first, g, 0, 0, header});
            if (!m_expanded.contains(g))
                continue;
            // The last index is included, so a range of 100 to 199 makes 100 rows.
            for (int j = 0; j <= last - first; ++j) {
                const int idx = desc ? last - j : first + j;
                m_rows.append({Row::Kind::chapter, idx, g, 0, 0, titleOf(idx)});
            }
        }
    }
    endResetModel();
    // Sent after the reset ends, so status, total and currentRow are read from the finished rows.
    emit rowsRebuilt();
}

int ChapterDrawerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChapterDrawerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        switch (r.kind) {
        case Row::Kind::header:
            return QStringLiteral("header");
        case Row::Kind::chapter:
            return QStringLiteral("chapter");
        case Row::Kind::placeholder:
            return QStringLiteral("placeholder");
        case Row::Kind::entry:
            return QStringLiteral("entry");
        }
        return {};
    case Qt::DisplayRole:
    case TitleRole:
        return r.title;
    case ChapterIdxRole:
        return r.chapterIdx;
    case GroupRole:
        return r.group;
    case ExpandedRole:
        return m_expanded.contains(r.group);
    case ReadRole:
        // An entry with a positive offset begins inside its section, and read marks exist per
        // section, so only an entry at the section's start can show one.
        if (r.kind == Row::Kind::entry)
            return r.offset <= 0 && isRead(r.chapterIdx);
        return r.kind == Row::Kind::chapter && isRead(r.chapterIdx);
    case CurrentRole:
        if (r.kind == Row::Kind::entry)
            return index.row() == m_bookCurrentEntry;
        // Without the kind check the header of the first group would also count as current while
        // chapter 0 is open.
        return r.kind == Row::Kind::chapter && r.chapterIdx == m_current;
    case DownloadedRole:
        return m_downloaded.contains(r.chapterIdx);
    case DepthRole:
        return r.depth;
    case OffsetRole:
        return r.offset;
    case NotedRole:
        return (r.kind == Row::Kind::chapter || (r.kind == Row::Kind::entry && r.offset <= 0))
               && m_noted.contains(r.chapterIdx);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChapterDrawerModel::roleNames() const
{
    return {{KindRole, "kind"},         {TitleRole, "title"},       {ChapterIdxRole, "chapterIdx"},
            {GroupRole, "group"},       {ExpandedRole, "expanded"}, {ReadRole, "read"},
            {CurrentRole, "current"},   {DownloadedRole, "downloaded"}, {DepthRole, "depth"}, {NotedRole, "noted"},
            {OffsetRole, "offset"}};
}

// A row outside the list gives an invalid index, so the map still has every role name but with
// empty values.
QVariantMap ChapterDrawerModel::rowAt(int row) const
{
    QVariantMap m;
    const QModelIndex i = index(row);
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        m.insert(QString::fromLatin1(it.value()), data(i, it.key()));
    return m;
}

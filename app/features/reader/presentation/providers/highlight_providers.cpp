#include "features/reader/presentation/providers/highlight_providers.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/sql_connection.h"
#include "core/state/keyed_registry.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"
#include "shared/utils/text_utils.h"

#include <QPointer>
#include <algorithm>

namespace {

const QLatin1String kBookPrefix("book:");

bool isBookKey(const QString &key) { return key.startsWith(kBookPrefix); }

QList<HighlightItem> readHighlightItems(SqlConnection &conn, const HighlightsTable &table, const QString &key)
{
    // The joined title comes under its own name so that it cannot shadow a highlight column.
    const QString sql = isBookKey(key)
        ? QStringLiteral("SELECT highlights.*, book_sections.title AS joined_chapter_title, "
                         "book_sections.book_key AS joined_chapter_key FROM highlights "
                         "LEFT OUTER JOIN book_sections ON book_sections.book_key = ? "
                         "AND book_sections.section_idx = highlights.chapter_idx "
                         "WHERE highlights.novel_key = ? AND highlights.deleted_at IS NULL "
                         "ORDER BY highlights.chapter_idx ASC, highlights.start_offset ASC")
        : QStringLiteral("SELECT highlights.*, chapters.title AS joined_chapter_title, "
                         "chapters.novel_key AS joined_chapter_key FROM highlights "
                         "LEFT OUTER JOIN chapters ON chapters.novel_key = highlights.novel_key "
                         "AND chapters.idx = highlights.chapter_idx "
                         "WHERE highlights.novel_key = ? AND highlights.deleted_at IS NULL "
                         "ORDER BY highlights.chapter_idx ASC, highlights.start_offset ASC");
    const QList<SqlValue> args = isBookKey(key) ? QList<SqlValue>{key.mid(5), key} : QList<SqlValue>{key};
    QList<HighlightItem> out;
    for (const SqlRow &row : conn.select(sql, args)) {
        const HighlightLocal h = table.readRow(row);
        HighlightItem item;
        item.unanchored = h.textRev.has_value();
        item.id = h.id;
        item.novelKey = h.novelKey;
        item.chapterIdx = int(h.chapterIdx);
        item.startOffset = int(h.startOffset);
        item.endOffset = int(h.endOffset);
        item.color = h.color;
        item.note = h.note;
        item.createdAt = h.createdAt;
        item.snippet = h.snippet;
        // A joined row is told by its key (never null in a real row), since its title may be empty.
        if (!isSqlNull(row.value(u"joined_chapter_key"))) {
            const SqlValue title = row.value(u"joined_chapter_title");
            const QString *text = std::get_if<QString>(&title);
            item.chapterTitle = text ? *text : QString();
        }
        out << item;
    }
    return out;
}

void pushIfSignedIn()
{
    // A guest (or an account state not loaded yet) sends nothing: the edit stays pending in its row.
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

} // namespace

QVariantList highlightsForSurface(const QList<HighlightLocal> &highlights)
{
    QVariantList out;
    out.reserve(highlights.size());
    for (const HighlightLocal &h : highlights)
        out.append(QVariantMap{{QStringLiteral("id"), h.id},
                               {QStringLiteral("start"), h.startOffset},
                               {QStringLiteral("end"), h.endOffset},
                               {QStringLiteral("color"), h.color},
                               {QStringLiteral("note"), h.note},
                               {QStringLiteral("text"), h.snippet}});
    return out;
}

QVariantList placeHighlightsOver(const QVariantList &highlights, const QString &shown, const QString &stored)
{
    QVariantList out;
    out.reserve(highlights.size());
    for (const QVariant &entry : highlights) {
        QVariantMap h = entry.toMap();
        // The stored text is cut after 240 characters: its start is what is compared.
        const QString text = h.value(QStringLiteral("text")).toString();
        const int start = h.value(QStringLiteral("start")).toInt();
        const int end = h.value(QStringLiteral("end")).toInt();
        if (text.isEmpty() || QStringView(shown).mid(start, text.size()) == text) {
            out.append(h);
            continue;
        }
        // Made over the text as stored (no rules then): where that place went, line by line. The same words
        // stand in many lines of some chapters, and the nearest of them to the old offset may be another line's.
        const int near = QStringView(stored).mid(start, text.size()) == text ? carriedOffset(stored, shown, start) : start;
        int nearest = -1;
        for (qsizetype at = shown.indexOf(text); at >= 0; at = shown.indexOf(text, at + 1)) {
            if (nearest < 0 || std::abs(int(at) - near) < std::abs(nearest - near))
                nearest = int(at);
            if (at > near)
                break; // later ones are farther
        }
        if (nearest < 0)
            continue;
        h.insert(QStringLiteral("start"), nearest);
        h.insert(QStringLiteral("end"), std::min(int(shown.size()), nearest + std::max(end - start, int(text.size()))));
        out.append(h);
    }
    return out;
}

QVariantMap HighlightItem::toVariant() const
{
    return {{QStringLiteral("unanchored"), unanchored},
            {QStringLiteral("id"), id},
            {QStringLiteral("novelKey"), novelKey},
            {QStringLiteral("chapterIdx"), chapterIdx},
            {QStringLiteral("startOffset"), startOffset},
            {QStringLiteral("endOffset"), endOffset},
            {QStringLiteral("color"), color},
            {QStringLiteral("note"), note},
            {QStringLiteral("createdAt"), createdAt},
            {QStringLiteral("chapterTitle"), chapterTitle ? QVariant(*chapterTitle) : QVariant()},
            {QStringLiteral("snippet"), snippet},
            {QStringLiteral("hasSnippet"), hasSnippet()}};
}

std::optional<QString> cutHighlightPassage(const std::optional<QString> &text, int start, int end)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const int length = int(text->size());
    const int s = std::clamp(start, 0, length);
    const int e = std::clamp(end, s, length);
    if (s == e)
        return std::nullopt;
    return text->mid(s, e - s);
}

QCoro::Task<std::optional<QString>> chapterContentForHighlights(AppDatabase &db, QString ownerKey, int chapterIdx)
{
    const bool book = isBookKey(ownerKey);
    auto lookUp = db.run([book, key = book ? ownerKey.mid(5) : ownerKey, chapterIdx](SqlConnection &conn) {
        return conn.selectValue(book ? QStringLiteral("SELECT content_path FROM book_sections WHERE book_key = ? "
                                                      "AND section_idx = ?")
                                     : QStringLiteral("SELECT content_path FROM chapters WHERE novel_key = ? AND idx = ?"),
                                {key, qint64(chapterIdx)});
    });
    const SqlValue path = co_await lookUp;
    const QString *stored = std::get_if<QString>(&path);
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    if (book) {
        auto read = BookStorage::read(*stored);
        co_return co_await read;
    }
    auto read = ChapterStorage::read(*stored);
    co_return co_await read;
}

NovelHighlights::NovelHighlights(QString ownerKey, AppDatabase *db, QObject *parent)
    : QObject(parent), m_key(std::move(ownerKey))
{
    AppDatabase &database = db ? *db : DatabaseService::instance().db();
    const QString joined = isBookKey(m_key) ? QStringLiteral("book_sections") : QStringLiteral("chapters");
    auto watcher = database.watch<QList<HighlightItem>>(
        {QStringLiteral("highlights"), joined},
        [key = m_key, table = database.highlights()](SqlConnection &conn) {
            return readHighlightItems(conn, table, key);
        });
    QueryWatcher<QList<HighlightItem>> *typed = watcher.get();
    connect(typed, &QueryWatcherBase::updated, this, [this, typed] {
        m_items = typed->value();
        m_status = Status::data;
        m_error.clear();
        emit changed();
    });
    connect(typed, &QueryWatcherBase::failed, this, [this](const QString &error) {
        m_status = Status::error;
        m_error = error;
        emit changed();
    });
    m_watcher = std::move(watcher);
}

NovelHighlights::~NovelHighlights() = default;

std::shared_ptr<NovelHighlights> NovelHighlights::acquire(const QString &ownerKey)
{
    static KeyedRegistry<QString, NovelHighlights> registry(
        [](const QString &key) { return std::make_unique<NovelHighlights>(key); });
    return registry.acquire(ownerKey);
}

QVariantList NovelHighlights::itemList() const
{
    QVariantList out;
    out.reserve(m_items.size());
    for (const HighlightItem &item : m_items)
        out << item.toVariant();
    return out;
}

QCoro::Task<> HighlightActions::write(QString sql, QList<SqlValue> args)
{
    auto job = m_db.run([sql, args](SqlConnection &conn) { conn.execute(sql, args); });
    co_await job; // a failed write throws here and starts no push
    pushIfSignedIn();
}

QCoro::Task<> HighlightActions::deleteHighlight(qint64 id)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    auto run = write(QStringLiteral("UPDATE highlights SET deleted_at = ?, client_updated_at = ? WHERE id = ?"),
                     {now, now, id});
    co_await run;
}

QCoro::Task<> HighlightActions::updateNote(qint64 id, QString note)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    auto run = write(QStringLiteral("UPDATE highlights SET note = ?, client_updated_at = ? WHERE id = ?"),
                     {note, now, id});
    co_await run;
}

QCoro::Task<> HighlightActions::updateColor(qint64 id, QString colorKey)
{
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    auto run = write(QStringLiteral("UPDATE highlights SET color = ?, client_updated_at = ? WHERE id = ?"),
                     {colorKey, now, id});
    co_await run;
}

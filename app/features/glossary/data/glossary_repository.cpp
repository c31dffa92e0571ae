/*
 * Keeps glossary terms in one table, a row per novel, language and source text, and lends them to
 * work done chunk by chunk. GlossaryChunkSource::open checks the switches and hands out a
 * NovelChunkGlossary, which picks the terms for a chunk and later merges what was found back in.
 * Both steps go through GlossaryRepository, whose queries run in closures passed to the database.
 * Methods that read before they write do both in one transaction, so they never merge into a row
 * that has changed in between.
 */
#include "features/glossary/data/glossary_repository.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novel_glossary_terms_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/glossary/domain/glossary_terms.h"

#include <QSet>

namespace {

const QString kGlossaryTag = QStringLiteral("Glossary");

// Ignored terms are included. absorb relies on that: a source the user has ignored is met there as
// stored and not taken for a new one.
QList<GlossaryTerm> rowsOf(SqlConnection &conn, const QString &key, const QString &lang)
{
    QList<GlossaryTerm> terms;
    const QList<GlossaryTermLocal> rows = conn.selectRows(
        NovelGlossaryTermsTable(),
        QStringLiteral("SELECT * FROM novel_glossary_terms WHERE novel_key = ? AND lang = ? ORDER BY source"),
        {sqlText(key), sqlText(lang)});
    terms.reserve(rows.size());
    for (const GlossaryTermLocal &row : rows)
        terms.append(glossaryTermOf(row));
    return terms;
}

// The counterpart of glossaryTermOf. A field added to GlossaryTerm has to be handled in both, or
// it is lost on its way through the table.
NovelGlossaryTermsCompanion companionOf(const QString &key, const QString &lang, const GlossaryTerm &t, const QDateTime &now)
{
    NovelGlossaryTermsCompanion c = NovelGlossaryTermsCompanion::insert(key, lang, t.source, t.target, now);
    c.previousJson = Value<QString>(encodeGlossaryPrevious(t.previous));
    c.kind = Value<QString>(glossaryKindName(t.kind));
    c.note = Value<QString>(t.note);
    c.origin = Value<QString>(t.origin == GlossaryOrigin::user ? QStringLiteral("user") : QStringLiteral("ai"));
    c.locked = Value<bool>(t.locked);
    c.ignored = Value<bool>(t.ignored);
    c.unseen = Value<bool>(t.unseen);
    c.fixPrevious = Value<bool>(t.fixPrevious);
    // An unknown first chapter is stored as null and not as 0, because 0 is a valid chapter index.
    c.firstChapterIdx = t.firstChapterIdx ? Value<qint64>(qint64(*t.firstChapterIdx)) : Value<qint64>(std::nullopt);
    c.hits = Value<qint64>(qint64(t.hits));
    return c;
}

void store(SqlConnection &conn, const QString &key, const QString &lang, const GlossaryTerm &t, const QDateTime &now)
{
    // The three columns identify a row, so storing the same source again updates it and adds no
    // second one.
    conn.execute(NovelGlossaryTermsTable().upsert(companionOf(key, lang, t, now),
                                                   {QStringLiteral("novel_key"), QStringLiteral("lang"), QStringLiteral("source")}));
}

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Holds only the keys and no terms. Every call reads the database afresh, so a chunk sees what was
// absorbed from the chunks before it.
class NovelChunkGlossary final : public ChunkGlossary
{
public:
    NovelChunkGlossary(QString novelKey, QString lang, std::optional<int> chapterIdx)
        : m_novelKey(std::move(novelKey)), m_lang(std::move(lang)), m_chapterIdx(chapterIdx)
    {
    }
    QCoro::Task<QList<GlossaryTerm>> termsFor(QString chunk) override
    {
        GlossaryRepository repository(DatabaseService::instance().db());
        auto reading = repository.active(m_novelKey, m_lang);
        const QList<GlossaryTerm> terms = co_await reading;
        // The novel's whole active glossary is read first and narrowed to this chunk here, outside
        // the database job.
        co_return glossaryTermsIn(chunk, terms);
    }
    QCoro::Task<> absorb(QList<GlossaryCandidate> found, QList<GlossaryTerm> used) override
    {
        GlossaryRepository repository(DatabaseService::instance().db());
        auto writing = repository.absorb(m_novelKey, m_lang, std::move(found), std::move(used), m_chapterIdx);
        co_await writing;
    }

private:
    QString m_novelKey;
    QString m_lang;
    std::optional<int> m_chapterIdx;
};

} // namespace

GlossaryTerm glossaryTermOf(const GlossaryTermLocal &row)
{
    GlossaryTerm t;
    t.source = row.source;
    t.target = row.target;
    t.kind = glossaryKindFromName(row.kind);
    t.note = row.note;
    // Any stored origin other than "user" reads as ai.
    t.origin = row.origin == QLatin1String("user") ? GlossaryOrigin::user : GlossaryOrigin::ai;
    t.locked = row.locked;
    t.ignored = row.ignored;
    t.unseen = row.unseen;
    t.fixPrevious = row.fixPrevious;
    t.previous = decodeGlossaryPrevious(row.previousJson);
    if (row.firstChapterIdx)
        t.firstChapterIdx = int(*row.firstChapterIdx);
    t.hits = int(row.hits);
    return t;
}

std::unique_ptr<QueryWatcher<QList<GlossaryTerm>>> GlossaryRepository::watch(QString novelKey, QString lang, QObject *parent)
{
    // The closure owns copies of the key and language because it is run again after this call has
    // returned. Ignored terms are part of the result, unlike in active.
    return m_db.watch<QList<GlossaryTerm>>(
        {QStringLiteral("novel_glossary_terms")},
        [novelKey, lang](SqlConnection &conn) { return rowsOf(conn, novelKey, lang); }, parent);
}

QCoro::Task<QList<GlossaryTerm>> GlossaryRepository::active(QString novelKey, QString lang)
{
    auto reading = m_db.run([novelKey, lang](SqlConnection &conn) {
        QList<GlossaryTerm> terms = rowsOf(conn, novelKey, lang);
        terms.erase(std::remove_if(terms.begin(), terms.end(), [](const GlossaryTerm &t) { return t.ignored; }), terms.end());
        return terms;
    });
    const QList<GlossaryTerm> terms = co_await reading;
    co_return terms;
}

QCoro::Task<> GlossaryRepository::absorb(QString novelKey, QString lang, QList<GlossaryCandidate> found,
                                         QList<GlossaryTerm> used, std::optional<int> chapterIdx)
{
    // A chunk that found and used nothing costs no transaction.
    if (found.isEmpty() && used.isEmpty())
        co_return;
    const QDateTime now = AppScope::instance().clock().now();
    // Reading and writing share one transaction. Otherwise two chunks absorbed at about the same
    // time could both start from the same hits, and one of the two additions would be lost.
    auto writing = m_db.runInTransaction([novelKey, lang, found, used, chapterIdx, now](SqlConnection &conn) {
        QHash<QString, GlossaryTerm> bySource;
        for (const GlossaryTerm &t : rowsOf(conn, novelKey, lang))
            bySource.insert(t.source, t);
        // Counts ignored terms too, so they take up room under the cap. With one place left and
        // two new names in the batch, the first is stored and brings the count to the cap, and the
        // second is skipped.
        qsizetype count = bySource.size();
        QSet<QString> proposed;
        for (const GlossaryCandidate &c : found) {
            // The first candidate for a source wins and later ones in the batch are passed over.
            // The source is noted before the cap and the merge are tried, so even a candidate that
            // stores nothing keeps its term out of the hits loop below.
            if (proposed.contains(c.source))
                continue;
            proposed.insert(c.source);
            const auto stored = bySource.constFind(c.source);
            const bool isNew = stored == bySource.constEnd();
            if (isNew && count >= kModelTermCap)
                continue; // the glossary is full: new names are dropped, known ones still merge
            // The iterator is read here, before the insert below, which can invalidate it; isNew
            // was worked out earlier for the same reason and stays usable after it. An empty
            // result means there is nothing to write.
            const std::optional<GlossaryTerm> merged =
                mergeGlossaryCandidate(isNew ? std::nullopt : std::optional<GlossaryTerm>(*stored), c, chapterIdx);
            if (!merged)
                continue;
            bySource.insert(c.source, *merged);
            store(conn, novelKey, lang, *merged, now);
            if (isNew)
                ++count;
        }
        for (const GlossaryTerm &u : used) {
            // A term removed since the chunk read it is no longer in the map and is not brought
            // back.
            if (proposed.contains(u.source) || !bySource.contains(u.source))
                continue;
            // The new value is worked out from the map, which this loop does not change, so a
            // source listed twice in used still gains one hit: stored 4 is written as 5 both
            // times. Only hits is written; the term's updated_at and unseen mark stay as they are.
            conn.execute(QStringLiteral("UPDATE novel_glossary_terms SET hits = ? WHERE novel_key = ? AND lang = ? AND source = ?"),
                         {SqlValue(qint64(bySource.value(u.source).hits + 1)), sqlText(novelKey), sqlText(lang), sqlText(u.source)});
        }
    });
    co_await writing;
}

QCoro::Task<> GlossaryRepository::save(QString novelKey, QString lang, GlossaryTerm edited, std::optional<QString> sourceBefore)
{
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([novelKey, lang, edited, sourceBefore, now](SqlConnection &conn) {
        // For a rename the stored row is still under the old source, so that is the one to look
        // up; otherwise the edited source is the key.
        const QString keySource = sourceBefore.value_or(edited.source);
        const QList<GlossaryTermLocal> rows = conn.selectRows(
            NovelGlossaryTermsTable(),
            QStringLiteral("SELECT * FROM novel_glossary_terms WHERE novel_key = ? AND lang = ? AND source = ?"),
            {sqlText(novelKey), sqlText(lang), sqlText(keySource)});
        const std::optional<GlossaryTerm> stored =
            rows.isEmpty() ? std::nullopt : std::optional<GlossaryTerm>(glossaryTermOf(rows.first()));
        // The source is part of the row's key, so a rename is a delete and a new row. The old row
        // has been read above, and its content still reaches applyGlossaryEdit. If the new source
        // already has a row, the store below overwrites it.
        if (sourceBefore && *sourceBefore != edited.source)
            conn.execute(QStringLiteral("DELETE FROM novel_glossary_terms WHERE novel_key = ? AND lang = ? AND source = ?"),
                         {sqlText(novelKey), sqlText(lang), sqlText(*sourceBefore)});
        store(conn, novelKey, lang, applyGlossaryEdit(stored, edited), now);
    });
    co_await writing;
}

QCoro::Task<> GlossaryRepository::setIgnored(QString novelKey, QString lang, QString source, bool ignored)
{
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([novelKey, lang, source, ignored, now](SqlConnection &conn) {
        // Ignoring a term, or taking that back, also marks it as seen. The row itself stays, and a
        // source without a row changes nothing.
        conn.execute(QStringLiteral("UPDATE novel_glossary_terms SET ignored = ?, unseen = 0, updated_at = ? "
                                    "WHERE novel_key = ? AND lang = ? AND source = ?"),
                     {sqlBool(ignored), FieldCodec::toSql(now), sqlText(novelKey), sqlText(lang), sqlText(source)});
    });
    co_await writing;
}

QCoro::Task<> GlossaryRepository::remove(QString novelKey, QString lang, QString source)
{
    // Unlike ignoring, this leaves no trace of the source, so absorb can add it again as a new
    // term.
    auto writing = m_db.runInTransaction([novelKey, lang, source](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM novel_glossary_terms WHERE novel_key = ? AND lang = ? AND source = ?"),
                     {sqlText(novelKey), sqlText(lang), sqlText(source)});
    });
    co_await writing;
}

QCoro::Task<> GlossaryRepository::markAllSeen(QString novelKey, QString lang)
{
    auto writing = m_db.runInTransaction([novelKey, lang](SqlConnection &conn) {
        // The last condition limits the write to rows that really change. updated_at is left
        // alone, as seeing a term is no edit.
        conn.execute(QStringLiteral("UPDATE novel_glossary_terms SET unseen = 0 WHERE novel_key = ? AND lang = ? AND unseen = 1"),
                     {sqlText(novelKey), sqlText(lang)});
    });
    co_await writing;
}

bool glossaryRemoteEnabled()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("ai_glossary_enabled"));
}

QCoro::Task<bool> glossaryEnabledFor(QString novelKey)
{
    // The remote switch overrules the novels' own settings and is checked first, which spares the
    // database read when it is off.
    if (!glossaryRemoteEnabled())
        co_return false;
    auto reading = DatabaseService::instance().db().run(
        [novelKey](SqlConnection &conn) { return readNovelAiSettings(conn, novelKey).glossary; });
    const bool on = co_await reading;
    co_return on;
}

QCoro::Task<bool> GlossaryChunkSource::enabledFor(QString novelKey)
{
    auto checking = glossaryEnabledFor(novelKey);
    const bool on = co_await checking;
    co_return on;
}

// A null pointer is the one answer for no glossary, be it an empty key or language, a switch that
// is off or a failure, so callers have to test the result.
QCoro::Task<std::shared_ptr<ChunkGlossary>> GlossaryChunkSource::open(QString novelKey, QString lang, int chapterIdx)
{
    if (novelKey.isEmpty() || lang.isEmpty())
        co_return std::shared_ptr<ChunkGlossary>();
    try {
        auto checking = glossaryEnabledFor(novelKey);
        const bool on = co_await checking;
        if (!on)
            co_return std::shared_ptr<ChunkGlossary>();
        const std::shared_ptr<ChunkGlossary> glossary = std::make_shared<NovelChunkGlossary>(
            novelKey, lang, chapterIdx >= 0 ? std::optional<int>(chapterIdx) : std::nullopt);
        co_return glossary;
    } catch (const std::exception &e) {
        // The failure is logged here and looks to the caller like a glossary that is switched off.
        logLine(kGlossaryTag, QStringLiteral("open failed for ") + novelKey + QStringLiteral(": ") + describe(e));
        co_return std::shared_ptr<ChunkGlossary>();
    }
}

QCoro::Task<QList<GlossaryTerm>> GlossaryChunkSource::lookupTerms(QString novelKey, QString lang, QString text)
{
    try {
        // Passes no chapter, since a lookup only reads terms and absorbs none.
        auto opening = open(novelKey, lang, -1);
        const std::shared_ptr<ChunkGlossary> glossary = co_await opening;
        if (!glossary)
            co_return QList<GlossaryTerm>();
        auto looking = glossary->termsFor(text);
        const QList<GlossaryTerm> terms = co_await looking;
        co_return terms;
    } catch (const std::exception &e) {
        // open handles its own failures; this catch is for termsFor, whose database read can still
        // throw. The caller gets an empty list, the same as when no term matches.
        logLine(kGlossaryTag, QStringLiteral("lookup failed for ") + novelKey + QStringLiteral(": ") + describe(e));
        co_return QList<GlossaryTerm>();
    }
}

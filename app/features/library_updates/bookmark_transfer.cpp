/*
 * Plans and carries out the copying of bookmarks between two library novels. sources() finds
 * novels to copy from, plan() reads both chapter lists and the source's bookmarks and hands them
 * to planBookmarkTransfer(), and copy() writes the resulting rows. The matching works on plain
 * values without the database, and rests on chapterNumberOf(), which reads a number out of a
 * title. Database work runs in jobs that capture their inputs by value. plan() only reads, so rows
 * can still be changed before they are given to copy(), which checks them against the bookmarks
 * the target has by then.
 */
#include "features/library_updates/bookmark_transfer.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/database/tables/table_support.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// Digits are ASCII ([0-9], never other scripts' digits); letters and case folding are Unicode.
const QRegularExpression &keywordNumber()
{
    // The lookbehind refuses a keyword inside a longer word: the "ch" in "Sketch 5" follows a
    // letter and does not count. A dot, blanks and a number sign may stand between keyword and
    // digits, so "Vol. 2 Ch. #15" gives 15.
    static const QRegularExpression re(
        QStringLiteral("(?<![\\p{L}])(?:chapter|chapitre|chương|chuong|capítulo|capitulo|kapitel|episode|глава|розділ|"
                       "ตอนที่|ตอน|chap|bab|cap|ch|ep)\\.?\\s*[#№]?\\s*([0-9]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &cjkNumber()
{
    // Two forms, each with its own capture group: "第12章" fills group 1, a bare "12話" fills group
    // 2. Callers must look at both.
    static const QRegularExpression re(
        QStringLiteral("(?:第|제)\\s*([0-9]+)\\s*[章话話回节節화장]|([0-9]+)\\s*[话話화]"));
    return re;
}

const QRegularExpression &leadingNumber()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9]+)(?![0-9])"));
    return re;
}

const QRegularExpression &autoLabel()
{
    // Matches only the tail of a label: blank, en dash, blank, digits and a percent sign at the
    // very end. transferredLabel() writes the same form, so a copied label can be recognised again
    // in a later copy.
    static const QRegularExpression re(QStringLiteral(" \u2013 ([0-9]+)%$"));
    return re;
}

const QRegularExpression &nonWord()
{
    static const QRegularExpression re(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return re;
}

// Titles are bounded before matching: chapter numbers stand near the start.
constexpr qsizetype kTitleScan = 512;

std::optional<qint64> decimal(const QString &digits)
{
    // The conversion fails for digit runs beyond 64 bits, which gives no number instead of a wrong
    // one.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int percentOf(double scrollPercent)
{
    // Turns a fraction into whole percent, so 0.42 gives 42 and 0.125 gives 13.
    return int(std::round(scrollPercent * 100)); // halves away from zero
}

QStringList titleKeys(const QString &title, const QString &customTitle)
{
    QStringList keys;
    for (const QString &t : {title, customTitle}) {
        QString key = t.toLower();
        key.remove(nonWord());
        // Empty keys are left out; otherwise two novels without a custom title would match each
        // other on the empty string. "Re: Zero" and "re-zero" both become "rezero".
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

QString hostLabel(const QString &sourceUrl)
{
    QString host = QUrl(sourceUrl, QUrl::TolerantMode).host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

} // namespace

std::optional<qint64> chapterNumberOf(const QString &title)
{
    const QString trimmed = title.left(kTitleScan).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The patterns run from the most to the least explicit, so "12 - Chapter 3" gives 3 and not
    // the leading 12. The first pattern that matches decides: if its digits are too long for
    // decimal(), the result is none and the later patterns are not tried.
    QRegularExpressionMatch match = keywordNumber().match(trimmed);
    if (!match.hasMatch())
        match = cjkNumber().match(trimmed);
    if (match.hasMatch())
        return decimal(match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2));
    match = leadingNumber().match(trimmed);
    if (match.hasMatch())
        return decimal(match.captured(1));
    return std::nullopt;
}

QList<TransferRow> planBookmarkTransfer(const QList<TransferBookmark> &bookmarks, const QList<TransferChapter> &chapters)
{
    int highest = 0;
    // One number can belong to several chapters, for instance when each volume starts again at 1,
    // so all their indexes are kept.
    QHash<qint64, QList<int>> byNumber;
    for (const TransferChapter &chapter : chapters) {
        highest = std::max(highest, chapter.idx);
        if (const std::optional<qint64> number = chapterNumberOf(chapter.title))
            byNumber[*number].append(chapter.idx);
    }
    QList<TransferBookmark> sorted = bookmarks;
    // The rows come out in this reading order, whatever order the bookmarks arrived in; equal
    // places keep their incoming order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TransferBookmark &a, const TransferBookmark &b) {
        return a.chapterIdx != b.chapterIdx ? a.chapterIdx < b.chapterIdx : a.scrollPercent < b.scrollPercent;
    });

    QList<std::optional<int>> numbered;
    QList<int> offsets;
    for (const TransferBookmark &bookmark : sorted) {
        std::optional<int> target;
        const std::optional<qint64> number = chapterNumberOf(bookmark.chapterTitle);
        if (number && byNumber.contains(*number)) {
            // Among chapters with the same number the one closest to the bookmark's own index
            // wins. With number 5 at indexes 4 and 104, a bookmark at 100 goes to 104 (distance 4
            // against 96). On a tie the first listed stays, which is the lower index when chapters
            // ascend.
            for (int idx : byNumber.value(*number))
                if (!target || std::abs(idx - bookmark.chapterIdx) < std::abs(*target - bookmark.chapterIdx))
                    target = idx;
            offsets.append(*target - bookmark.chapterIdx);
        }
        numbered.append(target);
    }
    std::sort(offsets.begin(), offsets.end());
    // The middle offset is used because a single odd match hardly moves it: offsets 1, 2, 2, 40
    // give 2, where an average would give 11. For an even count this is the upper of the two
    // middle values.
    const int typical = offsets.isEmpty() ? 0 : offsets.at(offsets.size() / 2);

    QList<TransferRow> rows;
    rows.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        TransferRow row{sorted.at(i), 0, TransferMatch::number};
        if (numbered.at(i)) {
            row.target = *numbered.at(i);
        } else {
            // A bookmark at index 98 with a typical offset of 5 would land at 103; if the target
            // ends at 99, it is placed there. A negative result becomes 0.
            row.target = std::clamp(sorted.at(i).chapterIdx + typical, 0, highest);
            // The offset list tells the two cases apart, not the offset's value: matches that all
            // have offset 0 still make this row a shifted one.
            row.match = offsets.isEmpty() ? TransferMatch::position : TransferMatch::shifted;
        }
        rows.append(row);
    }
    return rows;
}

QString transferredLabel(const TransferBookmark &bookmark, const QString &targetTitle)
{
    const int percent = percentOf(bookmark.scrollPercent);
    if (!bookmark.label.trimmed().isEmpty()) {
        const QRegularExpressionMatch match = autoLabel().match(bookmark.label);
        if (!match.hasMatch())
            return bookmark.label;
        const std::optional<qint64> shown = decimal(match.captured(1));
        // Only the percentage is compared, not the title before the dash. At a scroll of 0.42,
        // "Old title – 42%" is rebuilt with the target's title, while "Old title – 50%" is taken
        // as the reader's own text and kept.
        if (!shown || *shown != percent)
            return bookmark.label;
    }
    return targetTitle + QStringLiteral(" \u2013 ") + QString::number(percent) + u'%';
}

AppDatabase &BookmarkTransferService::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

QCoro::Task<QList<TransferSource>> BookmarkTransferService::sources(QString targetKey, QHash<QString, QString> names)
{
    // A target key that is not syncable gets an empty list without touching the database.
    if (!isSyncableNovelKey(targetKey))
        co_return {};
    auto reading = db().run([targetKey, names](SqlConnection &conn) {
        QList<TransferSource> out;
        const QList<SqlRow> target = conn.select(
            QStringLiteral("SELECT title, IFNULL(custom_title, '') FROM novels WHERE novel_key = ? LIMIT 1"), {targetKey});
        if (target.isEmpty())
            return out;
        // Counts leave out deleted bookmarks and the target itself, so a novel missing from this
        // table has nothing to copy and is skipped below.
        QHash<QString, int> counts;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, COUNT(*) FROM bookmarks WHERE deleted_at IS NULL "
                                                            "AND novel_key != ? GROUP BY novel_key"),
                                             {targetKey}))
            counts.insert(sqlTextOf(row.values().at(0)), int(sqlIntOf(row.values().at(1))));
        if (counts.isEmpty())
            return out;
        const QStringList targetKeys = titleKeys(sqlTextOf(target.first().values().at(0)), sqlTextOf(target.first().values().at(1)));
        // All novels are read and filtered here, since the title comparison uses titleKeys() and
        // cannot be put into the query.
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, title, IFNULL(custom_title, ''), source_url FROM novels"))) {
            const QString key = sqlTextOf(row.values().at(0));
            if (!counts.contains(key) || key.startsWith(QLatin1String("book:")) || isLocalNovel(key))
                continue;
            // A novel named as an alternate is accepted without a title check, so a translated
            // title does not shut it out. Any other needs one key in common with the target, from
            // either its title or its custom title.
            if (!names.contains(key)) {
                const QStringList own = titleKeys(sqlTextOf(row.values().at(1)), sqlTextOf(row.values().at(2)));
                if (std::none_of(own.begin(), own.end(), [&](const QString &k) { return targetKeys.contains(k); }))
                    continue;
            }
            const QString label = names.contains(key) ? names.value(key) : hostLabel(sqlTextOf(row.values().at(3)));
            out.append(TransferSource{key, label, counts.value(key)});
        }
        // Novels with equally many bookmarks stay in the order the query returned them.
        std::stable_sort(out.begin(), out.end(),
                         [](const TransferSource &a, const TransferSource &b) { return a.bookmarkCount > b.bookmarkCount; });
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<std::optional<TransferPlan>> BookmarkTransferService::plan(QString sourceKey, QString targetKey)
{
    auto reading = db().run([sourceKey, targetKey](SqlConnection &conn) -> std::optional<TransferPlan> {
        const QList<SqlRow> chapterRows = conn.select(
            QStringLiteral("SELECT idx, title, custom_title FROM chapters WHERE novel_key = ? ORDER BY idx ASC"), {targetKey});
        if (chapterRows.isEmpty())
            return std::nullopt;
        TransferPlan plan;
        QList<TransferChapter> chapters;
        chapters.reserve(chapterRows.size());
        for (const SqlRow &row : chapterRows) {
            const int idx = int(sqlIntOf(row.values().at(0)));
            const QString title = sqlTextOf(row.values().at(1));
            const QString custom = sqlTextOf(row.values().at(2)).trimmed();
            // Matching uses the chapter's own title, while the custom title goes only into
            // targetTitles. A reader's renaming therefore cannot hide the chapter number.
            chapters.append(TransferChapter{idx, title});
            plan.targetTitles.insert(idx, custom.isEmpty() ? title : custom);
        }
        QList<TransferBookmark> bookmarks;
        // A set, so several bookmarks in one chapter ask for its title once.
        QSet<qint64> indexes;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT id, chapter_idx, scroll_percent, label FROM bookmarks "
                                                            "WHERE novel_key = ? AND deleted_at IS NULL"),
                                             {sourceKey})) {
            TransferBookmark bookmark{sqlIntOf(row.values().at(0)), int(sqlIntOf(row.values().at(1))), sqlRealOf(row.values().at(2)),
                                      sqlTextOf(row.values().at(3)), QString()};
            indexes.insert(bookmark.chapterIdx);
            bookmarks.append(bookmark);
        }
        // Without bookmarks the query is skipped, as its IN list would be empty. Otherwise there
        // is one placeholder per index: three indexes give "?,?,?", bound after the source key, so
        // args must keep the key first.
        if (!indexes.isEmpty()) {
            // Only the source chapters that carry bookmarks.
            QStringList marks(indexes.size(), QStringLiteral("?"));
            QList<SqlValue> args{sourceKey};
            for (qint64 idx : indexes)
                args.append(idx);
            QHash<int, QString> titles;
            for (const SqlRow &row : conn.select(QStringLiteral("SELECT idx, title FROM chapters WHERE novel_key = ? AND idx IN (")
                                                     + marks.join(u',') + u')',
                                                 args))
                titles.insert(int(sqlIntOf(row.values().at(0))), sqlTextOf(row.values().at(1)));
            // A chapter without a row gets an empty title, hence no number, and its bookmark is
            // placed by offset or position.
            for (TransferBookmark &bookmark : bookmarks)
                bookmark.chapterTitle = titles.value(bookmark.chapterIdx);
        }
        plan.rows = planBookmarkTransfer(bookmarks, chapters);
        return plan;
    });
    co_return co_await reading;
}

QCoro::Task<int> BookmarkTransferService::copy(QList<TransferRow> rows, QMap<int, QString> targetTitles, QString targetKey)
{
    const QDateTime now = AppScope::instance().clock().now();
    // The existing bookmarks are read inside the same transaction as the inserts, so the duplicate
    // check holds until the last row is written.
    auto writing = db().runInTransaction([rows, targetTitles, targetKey, now](SqlConnection &conn) {
        QList<std::pair<int, double>> known;
        for (const SqlRow &row : conn.select(QStringLiteral("SELECT chapter_idx, scroll_percent FROM bookmarks "
                                                            "WHERE novel_key = ? AND deleted_at IS NULL"),
                                             {targetKey}))
            known.append({int(sqlIntOf(row.values().at(0))), sqlRealOf(row.values().at(1))});
        int written = 0;
        for (const TransferRow &row : rows) {
            const double percent = row.bookmark.scrollPercent;
            const bool there = std::any_of(known.begin(), known.end(), [&](const std::pair<int, double> &k) {
                // Scroll is a fraction, so 0.01 is one percent of the chapter: against a bookmark
                // at 0.42 in the same chapter, 0.425 is skipped and 0.45 is written.
                return k.first == row.target && std::fabs(k.second - percent) < 0.01;
            });
            if (there)
                continue;
            // Each copy is a new bookmark with its own uuid and the time of copying, not the
            // source's. The scroll fraction is carried over unchanged, even when the target
            // chapter differs in length.
            conn.execute(QStringLiteral("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, uuid, "
                                        "client_updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {targetKey, qint64(row.target), percent, transferredLabel(row.bookmark, targetTitles.value(row.target)),
                          FieldCodec::toSql(now), QUuid::createUuid().toString(QUuid::WithoutBraces),
                          FieldCodec::toSql(now.toUTC())});
            // Rows written in this run count as present too, so two source bookmarks that land on
            // the same spot produce one copy.
            known.append({row.target, percent});
            ++written;
        }
        return written;
    });
    co_return co_await writing;
}

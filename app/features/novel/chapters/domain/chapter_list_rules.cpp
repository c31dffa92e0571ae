/*
 * Holds the rules of the chapter list: reading the service's answer, counting words in stored
 * files, and laying chapters out in groups. Reading is strict, so one malformed entry rejects the
 * whole answer, while counting skips a bad file and keeps the others. The layout functions share
 * zero-based chapter indices and derive each group from its start index; only labels and padded
 * numbers are one-based.
 */
#include "features/novel/chapters/domain/chapter_list_rules.h"

#include "shared/utils/text_utils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// `what` names the field in the error text. A missing value counts as 0, like null.
int numberToInt(const QJsonValue &value, const char *what)
{
    if (value.isNull() || value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw ChapterListAnswerError(std::string("chapter list: ") + what + " is not a number");
    // Cut before the range check, so 2147483647.5 still fits. The check must precede the cast,
    // because converting a double outside int's range is undefined behaviour.
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
        throw ChapterListAnswerError(std::string("chapter list: ") + what + " is out of range");
    return int(d);
}

} // namespace

ChapterListAnswer readChapterListAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        throw ChapterListAnswerError("chapter list: the answer is not a JSON object");
    const QJsonObject object = answer.toObject();
    ChapterListAnswer out;
    out.chapterCount = numberToInt(object.value(QLatin1String("chapter_count")), "chapter_count");
    const QJsonValue list = object.value(QLatin1String("chapters"));
    if (list.isNull() || list.isUndefined())
        return out;
    if (!list.isArray())
        throw ChapterListAnswerError("chapter list: chapters is not a list");
    const QJsonArray items = list.toArray();
    out.chapters.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            throw ChapterListAnswerError("chapter list: an entry is not an object");
        const QJsonObject entry = item.toObject();
        const QJsonValue idx = entry.value(QLatin1String("idx"));
        // Checked here because numberToInt would turn a missing idx into chapter 0.
        if (!idx.isDouble())
            throw ChapterListAnswerError("chapter list: an entry has no idx");
        const QJsonValue title = entry.value(QLatin1String("title"));
        if (!title.isNull() && !title.isUndefined() && !title.isString())
            throw ChapterListAnswerError("chapter list: a title is not text");
        out.chapters.append(ChapterListEntry{numberToInt(idx, "idx"), title.toString()});
    }
    return out;
}

QString chapterWordCountKey(const QString &path, const QDateTime &cachedAt)
{
    // An invalid date gives 0 instead of a meaningless number, so the key stays the same from call
    // to call.
    return path + QLatin1Char('|') + QString::number(cachedAt.isValid() ? cachedAt.toMSecsSinceEpoch() : 0);
}

QHash<QString, int> countWordsInFiles(const QHash<QString, QString> &files)
{
    QHash<QString, int> counts;
    counts.reserve(files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(it.value());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // readAll returns what it got before a read error, and a partial text would give too low a
        // count.
        if (file.error() != QFileDevice::NoError)
            continue;
        // Stateless makes a sequence cut off at the end of the file an error, instead of being
        // held back for a next call that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        counts.insert(it.key(), estimateWordCount(text));
    }
    return counts;
}

QString paddedChapterNumber(int number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

int chapterGroupCount(int chapterCount)
{
    if (chapterCount <= 0)
        return 0;
    // Rounds up: 100 chapters make 1 group, 101 make 2, 250 make 3.
    return (chapterCount + kChapterGroupSize - 1) / kChapterGroupSize;
}

// Inclusive. With 250 chapters, start 100 gives 199 and start 200 gives 249, as the last group may
// be short.
int chapterGroupEnd(int start, int chapterCount)
{
    return std::min(start + kChapterGroupSize, chapterCount) - 1;
}

int initialChapterGroup(std::optional<int> readingIndex, int chapterCount)
{
    const int groups = chapterGroupCount(chapterCount);
    if (!readingIndex || groups == 0)
        return 0;
    // A reading index past the end opens the last group: 999 of 250 chapters gives 9, clamped to
    // 2.
    return std::clamp(*readingIndex / kChapterGroupSize, 0, groups - 1);
}

std::pair<int, int> chapterGroupLabelRange(int group, int chapterCount, bool descending)
{
    const int start = group * kChapterGroupSize;
    const int end = chapterGroupEnd(start, chapterCount);
    // Group 2 of 250 chapters reads 201 to 250, or 250 to 201 when descending.
    return descending ? std::pair{end + 1, start + 1} : std::pair{start + 1, end + 1};
}

QList<ChapterListRow> layoutChapterRows(int chapterCount, const QSet<int> &expandedStarts, bool descending,
                                        int adPosition)
{
    QList<ChapterListRow> rows;
    const int groups = chapterGroupCount(chapterCount);
    const bool hasAd = adPosition >= 0 && adPosition < chapterCount;
    const int adGroup = hasAd ? adPosition / kChapterGroupSize : -1;
    for (int i = 0; i < groups; ++i) {
        const int g = descending ? groups - 1 - i : i;
        rows.append(ChapterListRow{ChapterListRow::Kind::group, g, -1});
        const int start = g * kChapterGroupSize;
        // The set holds start indices, not group numbers: group 2 is open when it contains 200. A
        // closed group adds only its header, so an ad inside it is left out too.
        if (!expandedStarts.contains(start))
            continue;
        const int end = chapterGroupEnd(start, chapterCount);
        for (int j = 0; j <= end - start; ++j) {
            // Descending reverses both levels: 250 chapters begin with group 2 at index 249 and
            // end with group 0 at index 0.
            const int idx = descending ? end - j : start + j;
            rows.append(ChapterListRow{ChapterListRow::Kind::chapter, g, idx});
            if (g == adGroup && idx == adPosition)
                rows.append(ChapterListRow{ChapterListRow::Kind::ad, g, idx});
        }
    }
    return rows;
}

QString chapterRowKey(const ChapterListRow &row)
{
    switch (row.kind) {
    case ChapterListRow::Kind::group:
        return QStringLiteral("chapter-group-") + QString::number(row.group);
    case ChapterListRow::Kind::ad:
        // One fixed key is enough, since a layout holds at most one ad row.
        return QStringLiteral("chapter-native-ad");
    case ChapterListRow::Kind::chapter:
        break;
    }
    return QStringLiteral("chapter-") + QString::number(row.chapterIdx);
}

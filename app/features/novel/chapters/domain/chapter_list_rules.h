#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// One entry of the service's chapter list: a one-based chapter number and the source title.
struct ChapterListEntry {
    int number = 0;
    QString title;
    bool operator==(const ChapterListEntry &) const = default;
};

// The answer of GET /novels/<key>/chapters as the chapter sync reads it.
struct ChapterListAnswer {
    int chapterCount = 0;
    QList<ChapterListEntry> chapters;
};

class ChapterListAnswerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the answer: "chapter_count" (null is 0, a fraction is cut), "chapters" (null is empty), each item's
// "idx" (cut to an integer) and "title" (null is ""). Anything else of the wrong kind throws
// ChapterListAnswerError.
ChapterListAnswer readChapterListAnswer(const QJsonValue &answer);

// The key under which a stored chapter body's word count is kept: the absolute path, "|", and the row's
// cached_at in milliseconds, so that a body stored again is counted again.
QString chapterWordCountKey(const QString &path, const QDateTime &cachedAt);
// Word counts of files (count key -> absolute path); blocking, for a background worker. A file that cannot be
// read or is not valid UTF-8 gets no entry.
QHash<QString, int> countWordsInFiles(const QHash<QString, QString> &files);

// A chapter number padded with zeros to at least three digits ("007", "1000").
QString paddedChapterNumber(int number);

// Groups of 100 chapters: group g covers indices 100 g to chapterGroupEnd(100 g).
constexpr int kChapterGroupSize = 100;
int chapterGroupCount(int chapterCount);
int chapterGroupEnd(int start, int chapterCount);
// The group opened first: the reading index's group kept within the groups, group 0 without one.
int initialChapterGroup(std::optional<int> readingIndex, int chapterCount);
// The one-based first and last numbers of a group's label, in list order.
std::pair<int, int> chapterGroupLabelRange(int group, int chapterCount, bool descending);

// One row of the grouped chapter list.
struct ChapterListRow {
    enum class Kind { group, chapter, ad };
    Kind kind = Kind::chapter;
    int group = 0;
    int chapterIdx = -1; // -1 for a group header; the chapter the ad row follows for the ad row
    bool operator==(const ChapterListRow &) const = default;
};
// Group headers in list order, each followed by its chapters when its start is in `expandedStarts`; the ad
// row right after the chapter at `adPosition` (when 0 <= adPosition < chapterCount).
QList<ChapterListRow> layoutChapterRows(int chapterCount, const QSet<int> &expandedStarts, bool descending,
                                        int adPosition);
// A stable key of a row, so that a row that moves keeps its state.
QString chapterRowKey(const ChapterListRow &row);

/*
 * Searches the library on three levels: titles and authors of entries, an index of chapter titles,
 * and the text of chapter files. Loose matching folds both query and text, finds the hit in the
 * folded text and maps it back to offsets in the original for the highlight. Folding without
 * offsets serves as a cheap filter before the costlier folding with them. Chapter text hits also
 * get a snippet cut from their line, with the highlight recomputed for it.
 */
#include "features/library/domain/library_search.h"

#include <QFile>
#include <cstring>
#include <QStringDecoder>
#include <algorithm>
#include <functional>

namespace {

// Never produced by folding a query: queries are stripped of it before folding.
constexpr char16_t kSeparator = u'\0';

// Removing the separator after normalizing means a pattern cannot run across the zero between two
// titles of the chapter index.
QString foldedQuery(const QString &query)
{
    QString normalized = normalizeSearchQuery(query);
    normalized.remove(QChar(kSeparator));
    return foldTextOnly(normalized);
}

// The end comes from the last matched unit, not from start plus length, because folded and
// original text may differ in length. `length` must be at least 1.
TextRange mapBack(const FoldedText &folded, qsizetype at, qsizetype length)
{
    return TextRange{folded.starts[at], folded.ends[at + length - 1]};
}

} // namespace

QString toString(LibraryMatchField field)
{
    return field == LibraryMatchField::title ? QStringLiteral("LibraryMatchField.title")
                                             : QStringLiteral("LibraryMatchField.author");
}

std::optional<TextRange> findLoose(const QString &text, const QString &query)
{
    const QString needle = foldedQuery(query);
    if (needle.isEmpty() || text.isEmpty())
        return std::nullopt;
    const FoldedText folded = foldForSearch(text);
    const qsizetype at = folded.text.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    return mapBack(folded, at, needle.size());
}

void foldEntry(LibrarySearchEntry &entry)
{
    entry.foldedTitle = foldTextOnly(entry.title);
    entry.foldedAuthor = foldTextOnly(entry.author);
}

QList<LibraryEntryMatch> matchEntries(const QList<LibrarySearchEntry> &entries, const QString &query)
{
    if (!isSearchableQuery(query))
        return {};
    const QString needle = foldedQuery(query);
    // The cheap test on the folded texts first; the highlight (folding with offsets) only for hits.
    auto contains = [&](const QString &folded, const QString &text) {
        // A null folded text means the entry was not prepared with foldEntry, so it is folded on
        // the spot; the result is the same, only slower.
        return (folded.isNull() ? foldTextOnly(text) : folded).contains(needle);
    };
    QList<LibraryEntryMatch> titles;
    QList<LibraryEntryMatch> authors;
    for (const LibrarySearchEntry &entry : entries) {
        if (contains(entry.foldedTitle, entry.title)) {
            if (const auto range = findLoose(entry.title, query)) {
                titles.append({entry, LibraryMatchField::title, *range});
                // A title hit skips the author test, so an entry appears once even if both fields
                // match.
                continue;
            }
        }
        if (contains(entry.foldedAuthor, entry.author)) {
            if (const auto range = findLoose(entry.author, query))
                authors.append({entry, LibraryMatchField::author, *range});
        }
    }
    // Title matches come before author matches, each group in the order of the entries.
    titles.append(authors);
    return titles;
}

// The three lists run in parallel, one element per chapter title, with entryOf pointing into the
// entries. The folded titles are joined into one UTF-8 buffer, each closed by a zero byte, so a
// query is a single pass over memory. Folded titles "ab" and "c" take five bytes, with starts 0, 3
// and 5.
ChapterTitleIndex ChapterTitleIndex::build(QList<LibrarySearchEntry> entries, QList<int> entryOf,
                                           QList<int> chapterIndexes, QList<QString> titles)
{
    ChapterTitleIndex index;
    index.m_entries = std::make_shared<const QList<LibrarySearchEntry>>(std::move(entries));
    index.m_entryOf = std::move(entryOf);
    index.m_chapterIndexes = std::move(chapterIndexes);
    index.m_titles = std::move(titles);
    qsizetype size = 0;
    for (const QString &title : index.m_titles)
        size += title.size() + 1;
    index.m_folded.reserve(size + size / 4);
    index.m_starts.reserve(index.m_titles.size() + 1);
    for (const QString &title : index.m_titles) {
        index.m_starts.append(index.m_folded.size());
        index.m_folded.append(foldTextOnly(title).toUtf8());
        index.m_folded.append('\0');
    }
    // One start more than there are titles: it gives the last title an end and stops the forward
    // scan in match().
    index.m_starts.append(index.m_folded.size());
    return index;
}

QString ChapterTitleIndex::foldedTitle(qsizetype i) const
{
    // The extra 1 leaves out the closing zero byte.
    return QString::fromUtf8(m_folded.constData() + m_starts[i], m_starts[i + 1] - m_starts[i] - 1);
}

// Returns the first matches with their highlights, up to kHeldMatches, and the count of all
// matching titles, which can be larger than the list.
std::pair<QList<ChapterTitleMatch>, int> ChapterTitleIndex::match(const QString &query) const
{
    const QString needle = foldedQuery(query);
    if (needle.isEmpty() || m_titles.isEmpty())
        return {{}, 0};
    QList<ChapterTitleMatch> held;
    int total = 0;
    const QByteArray pattern = needle.toUtf8();
    const char *begin = m_folded.constData();
    const char *end = begin + m_folded.size();
    const char *from = begin;
    qsizetype i = 0; // the title holding the latest hit; hits only move forward
    while (from < end) {
        // Searching bytes is enough: in valid UTF-8 a whole encoded character cannot match in the
        // middle of another.
        const char *hit = static_cast<const char *>(memmem(from, size_t(end - from), pattern.constData(), size_t(pattern.size())));
        if (!hit)
            break;
        // The title holding the hit; then go on after that title, so each title counts once.
        const qsizetype offset = hit - begin;
        // With starts 0, 3 and 5, a hit at offset 3 moves i to 1, since 3 <= 3, and stops there,
        // since 5 > 3. i carries over between hits, so the starts are walked once in total.
        while (m_starts[i + 1] <= offset)
            ++i;
        ++total;
        // Beyond the held matches only the count goes on, which spares the folding with offsets.
        if (held.size() < kHeldMatches) {
            if (const auto range = findLoose(m_titles[i], query))
                held.append({entry(i), m_chapterIndexes[i], m_titles[i], *range});
        }
        from = begin + m_starts[i + 1];
    }
    return {held, total};
}

namespace {

constexpr int kSnippetBefore = 48;
constexpr int kSnippetAfter = 72;

bool isSentenceEnd(QChar c)
{
    static const QString kEnds = QString::fromUtf16(u".!?\u3002\uFF01\uFF1F\u2026");
    return kEnds.contains(c);
}

// Needs `at` to be at least 1. A surrogate pair is joined, so a letter outside the basic plane is
// judged whole; a lone surrogate is returned as it is.
char32_t codePointBefore(const QString &text, qsizetype at)
{
    const QChar low = text[at - 1];
    if (low.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], low);
    return low.unicode();
}

char32_t codePointAt(const QString &text, qsizetype at)
{
    const QChar high = text[at];
    if (high.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(high, text[at + 1]);
    return high.unicode();
}

// Each side is tested only if the query asks for it, and the start or end of the text counts as an
// edge.
bool atWordEdges(const QString &text, int start, int end, const PreparedQuery &query)
{
    if (query.checkStart && start > 0 && isSearchWordChar(codePointBefore(text, start)))
        return false;
    if (query.checkEnd && end < text.size() && isSearchWordChar(codePointAt(text, end)))
        return false;
    return true;
}

// An image line begins with the object replacement character or, after optional white space, with
// "<img" in any case and at least one more character.
bool isImageLine(QStringView line)
{
    if (line.startsWith(QChar(0xFFFC)))
        return true;
    qsizetype from = 0;
    while (from < line.size() && line[from].isSpace())
        ++from;
    const QStringView rest = line.mid(from);
    return rest.size() > 4 && rest.left(4).compare(QLatin1String("<img"), Qt::CaseInsensitive) == 0;
}

// Cuts the snippet out of the hit's own line. On the left it starts after the nearest sentence end
// within 48 characters, else at the line start if that is in reach, else after the first space in
// the window, with an ellipsis. The right side works alike with 72 characters.
SearchHit withSnippet(const QString &text, int chapterIdx, int start, int end, int lineStart, int lineEnd)
{
    static const QString kEllipsis = QStringLiteral("…");
    const QStringView all(text);
    const int w = std::max(lineStart, start - kSnippetBefore);
    const QStringView left = all.mid(w, start - w);
    int from = lineStart;
    QString lead;
    qsizetype lastEnd = -1;
    for (qsizetype i = left.size() - 1; i >= 0 && lastEnd < 0; --i) {
        if (isSentenceEnd(left[i]))
            lastEnd = i;
    }
    if (lastEnd >= 0) {
        // With the line at 0 and the hit at 100, w is 52; a full stop at 10 in the window makes
        // the snippet start at 63, without an ellipsis.
        from = w + int(lastEnd) + 1;
    } else if (w > lineStart) {
        const qsizetype space = left.indexOf(QLatin1Char(' '));
        // The part of a word before the first space is dropped; a window without spaces, as in
        // scripts that do not use them, is cut at its edge.
        from = space >= 0 ? w + int(space) + 1 : w;
        lead = kEllipsis;
    }
    int to = lineEnd;
    QString trail;
    if (lineEnd - end > kSnippetAfter) {
        const QStringView right = all.mid(end, kSnippetAfter);
        qsizetype firstEnd = -1;
        for (qsizetype i = 0; i < right.size() && firstEnd < 0; ++i) {
            if (isSentenceEnd(right[i]))
                firstEnd = i;
        }
        if (firstEnd >= 0) {
            to = end + int(firstEnd) + 1;
        } else {
            const qsizetype space = right.lastIndexOf(QLatin1Char(' '));
            // A space at 0 directly follows the hit and would leave no context, so it is treated
            // like no space and the full 72 characters are kept.
            to = space > 0 ? end + int(space) : end + kSnippetAfter;
            trail = kEllipsis;
        }
    }
    const QStringView cut = all.mid(from, to - from);
    qsizetype front = 0;
    while (front < cut.size() && cut[front].isSpace())
        ++front;
    const QString trimmed = cut.trimmed().toString();
    SearchHit hit;
    hit.chapterIndex = chapterIdx;
    hit.start = start;
    hit.end = end;
    hit.snippet = lead + trimmed + trail;
    // The highlight shifts by the lead and by the white space trimmed in front. From 63 with one
    // space trimmed, a hit at 100 lands at 0 + 37 - 1 = 36.
    hit.snippetStart = int(lead.size()) + (start - from) - int(front);
    hit.snippetEnd = hit.snippetStart + (end - start);
    return hit;
}

} // namespace

// Hits carry offsets into the text as given, also when the search ran on its folded form. They
// come in text order and do not overlap.
QList<SearchHit> findInChapter(const QString &text, const PreparedQuery &query, int chapterIdx, int limit)
{
    QList<SearchHit> hits;
    if (query.isEmpty() || text.isEmpty() || limit <= 0)
        return hits;
    const bool folds = query.mode != SearchMatchMode::exact;
    // Most chapters of a search hold no match: the fold without offsets answers that at a fraction of the cost.
    if (folds && !foldTextOnly(text).contains(query.needle))
        return hits;
    const FoldedText folded = folds ? foldForSearch(text) : FoldedText{};
    const QString &haystack = folds ? folded.text : text;
    const qsizetype n = query.needle.size();
    qsizetype c = 0;
    while (hits.size() < limit) {
        const qsizetype at = haystack.indexOf(query.needle, c);
        if (at < 0)
            break;
        const int start = folds ? folded.starts[at] : int(at);
        const int end = folds ? folded.ends[at + n - 1] : int(at + n);
        // A rejected hit moves on by one position, so a valid one overlapping it is still found;
        // an accepted hit is skipped as a whole further down.
        c = at + 1;
        if (query.mode == SearchMatchMode::wholeWord && !atWordEdges(text, start, end, query))
            continue;
        // The guard matters at 0, because lastIndexOf reads a negative start as counted from the
        // end. Without an earlier line break it returns -1, which gives 0.
        const int lineStart = start > 0 ? int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1 : 0;
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), end);
        if (lineEnd < 0)
            lineEnd = text.size();
        if (isImageLine(QStringView(text).mid(lineStart, lineEnd - lineStart)))
            continue;
        hits.append(withSnippet(text, chapterIdx, start, end, lineStart, int(lineEnd)));
        c = at + n;
    }
    return hits;
}

// Goes through the files in the given order until the limit is filled. A file that cannot be
// opened or is not valid UTF-8 is skipped and the search goes on.
QList<SearchHit> searchFiles(const QList<ChapterFile> &files, const QString &query, SearchMatchMode mode,
                             const QList<TermRule> &rules, int limit)
{
    QList<SearchHit> hits;
    const PreparedQuery prepared(query, mode);
    for (const ChapterFile &file : files) {
        if (hits.size() >= limit)
            break;
        QFile f(file.path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString stored = decoder.decode(f.readAll());
        if (decoder.hasError())
            continue;
        // The rules are applied before searching, so offsets and snippets refer to the replaced
        // text, not to the stored file. Only the remainder is asked for: with a limit of 50 and 47
        // hits, at most 3.
        hits += findInChapter(applyTermRulesTo(stored, rules), prepared, file.index, limit - int(hits.size()));
    }
    return hits;
}

#include "features/library/domain/library_search.h"

#include <QFile>
#include <cstring>
#include <QStringDecoder>
#include <algorithm>
#include <functional>

namespace {

// Never produced by folding a query: queries are stripped of it before folding.
constexpr char16_t kSeparator = u'\0';

QString foldedQuery(const QString &query)
{
    QString normalized = normalizeSearchQuery(query);
    normalized.remove(QChar(kSeparator));
    return foldTextOnly(normalized);
}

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
        return (folded.isNull() ? foldTextOnly(text) : folded).contains(needle);
    };
    QList<LibraryEntryMatch> titles;
    QList<LibraryEntryMatch> authors;
    for (const LibrarySearchEntry &entry : entries) {
        if (contains(entry.foldedTitle, entry.title)) {
            if (const auto range = findLoose(entry.title, query)) {
                titles.append({entry, LibraryMatchField::title, *range});
                continue;
            }
        }
        if (contains(entry.foldedAuthor, entry.author)) {
            if (const auto range = findLoose(entry.author, query))
                authors.append({entry, LibraryMatchField::author, *range});
        }
    }
    titles.append(authors);
    return titles;
}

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
    index.m_starts.append(index.m_folded.size());
    return index;
}

QString ChapterTitleIndex::foldedTitle(qsizetype i) const
{
    return QString::fromUtf8(m_folded.constData() + m_starts[i], m_starts[i + 1] - m_starts[i] - 1);
}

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
        const char *hit = static_cast<const char *>(memmem(from, size_t(end - from), pattern.constData(), size_t(pattern.size())));
        if (!hit)
            break;
        // The title holding the hit; then go on after that title, so each title counts once.
        const qsizetype offset = hit - begin;
        while (m_starts[i + 1] <= offset)
            ++i;
        ++total;
        if (held.size() < kHeldMatches) {
            if (const auto range = findLoose(m_titles[i], query))
                held.append({entry(i), m_chapterIndexes[i], m_titles[i], *range});
        }
        from = begin + m_starts[i + 1];
    }
    return {held, total};
}

QString applyTermRules(const QString &text, const QList<TermRule> &rules)
{
    QList<TermRule> active;
    for (const TermRule &rule : rules) {
        if (rule.enabled && !rule.pattern.isEmpty())
            active.append(rule);
    }
    if (active.isEmpty())
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        for (const TermRule &rule : active)
            line.replace(rule.pattern, rule.replacement);
    }
    return lines.join(u'\n');
}

QList<SearchHit> searchFiles(const QList<ChapterFile> &files, const QString &query, const QList<TermRule> &rules,
                             int limit)
{
    constexpr int kBefore = 40;
    constexpr int kAfter = 80;
    QList<SearchHit> hits;
    const QString needle = foldedQuery(query);
    if (needle.isEmpty() || limit <= 0)
        return hits;
    for (const ChapterFile &file : files) {
        if (hits.size() >= limit)
            break;
        QFile f(file.path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = applyTermRules(QString::fromUtf8(f.readAll()), rules);
        const FoldedText folded = foldForSearch(text);
        qsizetype from = 0;
        while (hits.size() < limit) {
            const qsizetype at = folded.text.indexOf(needle, from);
            if (at < 0)
                break;
            const TextRange range = mapBack(folded, at, needle.size());
            const int snippetFrom = std::max(0, range.start - kBefore);
            const int snippetTo = std::min(int(text.size()), range.end + kAfter);
            QString snippet = text.mid(snippetFrom, snippetTo - snippetFrom);
            snippet.replace(u'\n', u' ');
            hits.append(SearchHit{file.index, range.start, range.end, snippet, range.start - snippetFrom,
                                  range.end - snippetFrom});
            from = at + needle.size();
        }
    }
    return hits;
}

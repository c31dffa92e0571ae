/*
 * Turns text into a plain folded form in which a search can compare code units directly.
 * foldCodePoint defines the fold of a single code point; bmpTable runs it once over the whole BMP,
 * and later folds only look the result up. foldForSearch goes through foldEach and keeps source
 * offsets, while foldTextOnly repeats the same branches in a faster loop without them. The two
 * must yield the same text, since a needle folded by one may be sought in text folded by the
 * other. PreparedQuery joins normalising, mode choice and folding for one search.
 */
#include "features/library/domain/search_folding.h"

#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

bool isCombiningMark(char32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF)
        || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// The fold of one code point (UTF-16 units).
QString foldCodePoint(char32_t cp)
{
    if (cp < 0x80) {
        const char16_t c = char16_t(cp);
        return QString(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
    }
    // These need explicit cases: letters such as đ, ø and ł have no canonical decomposition, so
    // the accent stripping below would leave them unchanged.
    switch (cp) {
    case 0x00A0: case 0x202F: case 0x3000:
        return QStringLiteral(" ");
    case 0x00D0: case 0x00F0: case 0x0110: case 0x0111:
        return QStringLiteral("d");
    case 0x00D8: case 0x00F8:
        return QStringLiteral("o");
    case 0x00DF:
        return QStringLiteral("ss");
    case 0x0141: case 0x0142:
        return QStringLiteral("l");
    case 0x02BC: case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032:
        return QStringLiteral("'");
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033:
        return QStringLiteral("\"");
    default:
        break;
    }
    // Full-width forms lie at a fixed distance from ASCII: 0xFF21 - 0xFEE0 = 0x41, "A", which then
    // folds to "a". The result is below 0x80, so the recursion goes one level deep.
    if (cp >= 0xFF01 && cp <= 0xFF5E)
        return foldCodePoint(cp - 0xFEE0);
    // Full case mapping (one character may lower-case to several); only Latin, Greek, Cyrillic and Armenian
    // lose their accents.
    const QString lowered = QString::fromUcs4(&cp, 1).toLower();
    // Returning before the decomposition matters for Hangul, whose syllables would otherwise split
    // into separate jamo.
    if (!(cp < 0x0590 || (cp >= 0x1E00 && cp <= 0x1FFF)))
        return lowered;
    // "É" is lowered to "é", decomposed to "e" plus U+0301, and leaves "e". A combining mark on
    // its own folds to nothing, so precomposed and decomposed spellings give the same fold.
    const QString decomposed = lowered.normalized(QString::NormalizationForm_D);
    QString out;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size()) {
            c = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            ++i;
        }
        if (!isCombiningMark(c)) {
            const char32_t one = c;
            out += QString::fromUcs4(&one, 1);
        }
    }
    return out;
}

// The folds of every BMP code point, built once: one pool of units and, per code point, where its fold lies.
struct BmpFoldTable
{
    std::vector<char16_t> pool;
    std::vector<quint32> start; // 65537 entries: fold of cp is pool[start[cp] .. start[cp + 1])
};

const BmpFoldTable &bmpTable()
{
    static BmpFoldTable table;
    static std::once_flag once;
    // Threads that arrive during the first build wait for it; afterwards the table is only read,
    // so no lock is needed.
    std::call_once(once, [] {
        table.start.resize(0x10001);
        table.pool.reserve(0x11000);
        for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
            table.start[cp] = quint32(table.pool.size());
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                table.pool.push_back(char16_t(cp)); // a lone surrogate stays as it is
                continue;
            }
            const QString fold = foldCodePoint(cp);
            for (QChar c : fold)
                table.pool.push_back(c.unicode());
        }
        // Closing entry, so that start[cp + 1] is also valid for U+FFFF.
        table.start[0x10000] = quint32(table.pool.size());
    });
    return table;
}

// Calls sink(unit, start, end) for each folded unit in text order, with the source range it came
// from. "Aß" gives a (0, 1), s (1, 2), s (1, 2).
template <class Sink>
void foldEach(QStringView text, Sink sink)
{
    const BmpFoldTable &table = bmpTable();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            sink(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit, int(i), int(i + 1));
            ++i;
            continue;
        }
        // Characters outside the BMP are not in the table and are only lower-cased. Both halves
        // carry the range of the whole pair, so a mapped match cannot cut it in two.
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            const char32_t lower = QChar::toLower(cp);
            sink(QChar::highSurrogate(lower), int(i), int(i + 2));
            sink(QChar::lowSurrogate(lower), int(i), int(i + 2));
            i += 2;
            continue;
        }
        // Runs zero times for a combining mark, which then leaves no unit and no offsets.
        for (quint32 k = table.start[unit]; k < table.start[unit + 1]; ++k)
            sink(table.pool[k], int(i), int(i + 1));
        ++i;
    }
}

} // namespace

QString normalizeSearchQuery(const QString &text)
{
    // A run counts as one, so "a\r\n\nb" becomes "a b". Spaces next to a break are not merged with
    // it.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString out = text;
    out.replace(lineBreaks, QStringLiteral(" "));
    return out.trimmed();
}

namespace {

bool isNoSpaceScript(char32_t cp)
{
    return (cp >= 0x0E00 && cp <= 0x0EFF) || (cp >= 0x1000 && cp <= 0x109F) || (cp >= 0x1780 && cp <= 0x17FF)
        || (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF)
        || (cp >= 0xF900 && cp <= 0xFAFF);
}

} // namespace

bool queryLacksWordBreaks(const QString &text)
{
    // Works on code points; a single character of such a script anywhere in the text is enough.
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint cp) { return isNoSpaceScript(cp); });
}

bool isSearchableQuery(const QString &text)
{
    const QString normalized = normalizeSearchQuery(text);
    if (normalized.isEmpty())
        return false;
    if (queryLacksWordBreaks(normalized))
        return true;
    // Counts code points, not UTF-16 units, so one character stored as a surrogate pair still
    // counts as one. "a" is refused and "ab" accepted.
    return normalized.toUcs4().size() >= 2;
}

bool isSearchWordChar(char32_t cp)
{
    // The underscore is in a punctuation category, so the switch below would reject it.
    if (cp == U'_')
        return true;
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

QString searchMatchModeKey(SearchMatchMode mode)
{
    switch (mode) {
    case SearchMatchMode::wholeWord:
        return QStringLiteral("word");
    case SearchMatchMode::exact:
        return QStringLiteral("exact");
    case SearchMatchMode::anyCase:
        break;
    }
    return QStringLiteral("any");
}

SearchMatchMode searchMatchModeFromKey(const QString &key)
{
    // Compares against searchMatchModeKey, so the stored texts are spelled in one place only.
    for (SearchMatchMode mode : {SearchMatchMode::anyCase, SearchMatchMode::wholeWord, SearchMatchMode::exact}) {
        if (searchMatchModeKey(mode) == key)
            return mode;
    }
    return SearchMatchMode::anyCase;
}

PreparedQuery::PreparedQuery(const QString &raw, SearchMatchMode requested)
    : query(normalizeSearchQuery(raw)), mode(requested)
{
    // Must come before the needle is chosen, which depends on the final mode. In these scripts a
    // word usually touches its neighbours, so a whole-word test would reject real matches. An
    // exact query stays exact.
    if (mode == SearchMatchMode::wholeWord && queryLacksWordBreaks(query))
        mode = SearchMatchMode::anyCase;
    // The fold can be empty although the query is not, for instance when it holds only combining
    // marks; isEmpty() therefore tests the needle.
    needle = mode == SearchMatchMode::exact ? query : foldTextOnly(query);
    const QList<uint> points = query.toUcs4();
    // Taken from the unfolded query. "Cat?" sets checkStart but not checkEnd, as "?" is no word
    // character. The emptiness test protects first() and last().
    checkStart = !points.isEmpty() && isSearchWordChar(points.first());
    checkEnd = !points.isEmpty() && isSearchWordChar(points.last());
}

FoldedText foldForSearch(QStringView text)
{
    // The three members grow in step: folded units f to l come from the source range starts[f] to
    // ends[l].
    FoldedText out;
    out.text.reserve(text.size());
    out.starts.reserve(text.size());
    out.ends.reserve(text.size());
    foldEach(text, [&](char16_t unit, int start, int end) {
        out.text.append(QChar(unit));
        out.starts.append(start);
        out.ends.append(end);
    });
    return out;
}

QString foldTextOnly(QStringView text)
{
    // Written through a pointer, with ASCII handled in place: appending unit by unit costs several times the
    // fold itself on a whole chapter. Only a non-ASCII fold can be longer than its source (ß → ss), so only
    // there is the room checked.
    const BmpFoldTable &table = bmpTable();
    const qsizetype n = text.size();
    // Invariant of the loop: at least one free place remains for each source unit not yet read.
    // ASCII takes one unit and writes one, which keeps it true without a check.
    QString out(n + 16, Qt::Uninitialized);
    char16_t *data = reinterpret_cast<char16_t *>(out.data());
    qsizetype used = 0;
    qsizetype i = 0;
    // Room for `more` units now and one for each source unit after this one.
    const auto room = [&](qsizetype more) {
        // With 20 times "ß" the buffer starts at 36 units. At i = 16, 32 are used, so 32 + 2 + 3 =
        // 37 are needed and the buffer grows to 72.
        const qsizetype needed = used + more + (n - i - 1);
        if (needed <= out.size())
            return;
        out.resize(std::max(out.size() * 2, needed + 16));
        // resize may move the buffer, so the pointer has to be fetched again before the next
        // write.
        data = reinterpret_cast<char16_t *>(out.data());
    };
    while (i < n) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            data[used++] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            room(2);
            data[used++] = QChar::highSurrogate(lower);
            data[used++] = QChar::lowSurrogate(lower);
            i += 2;
            continue;
        }
        const quint32 from = table.start[unit];
        const quint32 to = table.start[unit + 1];
        room(qsizetype(to - from));
        for (quint32 k = from; k < to; ++k)
            data[used++] = table.pool[k];
        ++i;
    }
    // Cuts off the spare tail, which was never initialised.
    out.truncate(used);
    return out;
}

/*
 * Turns dictionary results into plain lists and maps for a view, and a gloss into markup and tap
 * answers. The list builders walk the entries in order and keep no state between calls. The markup
 * builder and the hit test belong together: both apply the same range check and split the
 * base-word range with the same joiner expression, so a tap reaches the words that are underlined.
 * Positions count QString's UTF-16 units, so a change to what the markup shows must be matched in
 * the hit test.
 */
#include "features/dictionary/presentation/dictionary_view.h"

#include <QColor>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int kMaxForms = 8;
constexpr int kMaxChips = 12;
constexpr int kMaxCardSenses = 3;

// The blanks are part of the match: "run and ran" splits into "run" and "ran", while the "and"
// inside "sandal" is left alone.
const QRegularExpression &joinRe()
{
    static const QRegularExpression re(QStringLiteral(" (?:and|or) "));
    return re;
}

// A letter, then letters, combining marks, apostrophes and hyphens.
const QRegularExpression &wordRe()
{
    // Both the ASCII and the typographic apostrophe are listed, so "don't" is one word in either
    // spelling. The hyphen stands last in the class, where it is a literal and not a range.
    static const QRegularExpression re(QStringLiteral("\\p{L}[\\p{L}\\p{M}'\u2019-]*"));
    return re;
}

QStringList firstWords(const QStringList &words)
{
    return words.mid(0, kMaxChips);
}

QVariantList quoteRows(const QList<Quote> &quotes)
{
    QVariantList out;
    for (const Quote &q : quotes)
        out.append(QVariantMap{{QStringLiteral("text"), q.text}, {QStringLiteral("reference"), q.reference}});
    return out;
}

// Appends the sense before it recurses, so a parent's row comes directly before its subsenses.
// Numbering starts again at 1 on each level: a second sense with two subsenses gives (2, depth 0),
// (1, depth 1), (2, depth 1).
void addSense(QVariantList &out, const DictionarySense &sense, int number, int depth)
{
    const std::optional<TextSpan> range = sense.formOfRange();
    out.append(QVariantMap{
        {QStringLiteral("number"), number},
        {QStringLiteral("depth"), depth},
        // A subsense stands 14 pixels per level inside its parent's column, which is itself inset: from the body's
        // start that is 14, 14 + 28, 14 + 28 + 42 … pixels.
        {QStringLiteral("inset"), 7 * depth * (depth + 1)},
        {QStringLiteral("tags"), sense.tags},
        {QStringLiteral("definition"), sense.definition},
        {QStringLiteral("rangeStart"), range ? range->start : -1},
        {QStringLiteral("rangeEnd"), range ? range->end : -1},
        {QStringLiteral("examples"), sense.examples},
        {QStringLiteral("quotes"), quoteRows(sense.quotes)},
        {QStringLiteral("synonyms"), firstWords(sense.synonyms)},
        {QStringLiteral("antonyms"), firstWords(sense.antonyms)},
    });
    int n = 0;
    for (const DictionarySense &sub : sense.subsenses)
        addSense(out, sub, ++n, depth + 1);
}

// Tests the sense's own tags as whole strings; subsenses are not looked at.
bool isFormOfTagged(const DictionarySense &s)
{
    return s.tags.contains(QStringLiteral("form of")) || s.tags.contains(QStringLiteral("alt of"));
}

} // namespace

QVariantList dictionaryPronunciationLines(const DictionaryResult &result)
{
    QVariantList out;
    QSet<QString> seen;
    for (const DictionaryEntry &e : result.entries)
        for (const Pronunciation &p : e.pronunciations) {
            // Equality is judged by the text alone, so the tags of a later pronunciation with the
            // same text are dropped.
            if (seen.contains(p.text))
                continue;
            seen.insert(p.text);
            out.append(p.tags.isEmpty() ? p.text : p.text + QStringLiteral("  ") + p.tags.join(QStringLiteral(", ")));
        }
    return out;
}

QVariantList dictionaryFormChips(const DictionaryResult &result)
{
    QVariantList out;
    QSet<QString> seen;
    for (const DictionaryEntry &e : result.entries)
        for (const WordForm &f : e.forms) {
            // Tested before the duplicate check, so the list stops at exactly kMaxForms chips and
            // a repeated word uses up no place.
            if (out.size() == kMaxForms)
                return out;
            if (seen.contains(f.word))
                continue;
            seen.insert(f.word);
            // The label carries only the first tag, such as "ran · past"; the bare word travels
            // beside it in the map.
            const QString label = f.tags.isEmpty() ? f.word : f.word + QStringLiteral(" · ") + f.tags.first();
            out.append(QVariantMap{{QStringLiteral("word"), f.word}, {QStringLiteral("label"), label}});
        }
    return out;
}

QVariantList dictionaryEntryRows(const DictionaryResult &result)
{
    // Serves as a pool. An entry that names a target takes it out below, so a later entry naming
    // the same one no longer finds it and gets no second card.
    QStringList bases = result.formOfTargets();
    QVariantList out;
    for (const DictionaryEntry &e : result.entries) {
        QVariantList senses;
        int n = 0;
        for (const DictionarySense &s : e.senses)
            addSense(senses, s, ++n, 0);
        QStringList cards;
        for (const QString &target : e.formOfTargets())
            if (bases.removeOne(target))
                cards.append(target);
        out.append(QVariantMap{
            {QStringLiteral("partOfSpeech"), e.partOfSpeech},
            {QStringLiteral("senses"), senses},
            {QStringLiteral("baseWords"), cards},
            {QStringLiteral("synonyms"), firstWords(e.synonyms)},
            {QStringLiteral("antonyms"), firstWords(e.antonyms)},
        });
    }
    return out;
}

QVariantList dictionaryBaseCardSenses(const DictionaryResult &base)
{
    QVariantList out;
    QString previous;
    for (const DictionaryEntry &e : base.entries)
        for (const DictionarySense &s : e.senses) {
            if (out.size() == kMaxCardSenses)
                return out;
            if (isFormOfTagged(s) || s.definition.isEmpty())
                continue;
            const bool first = out.isEmpty();
            // Set on the first row and where it changes: noun, noun, verb gives "noun", "",
            // "verb". Skipped senses never reach this point and so do not count as a change.
            const QString pos = (!e.partOfSpeech.isEmpty() && (first || e.partOfSpeech != previous)) ? e.partOfSpeech : QString();
            previous = e.partOfSpeech;
            out.append(QVariantMap{{QStringLiteral("partOfSpeech"), pos}, {QStringLiteral("definition"), s.definition}});
        }
    return out;
}

QString dictionarySourceLine(const QString &sourcePart, const QString &licenseName)
{
    QStringList parts;
    if (!sourcePart.isEmpty())
        parts.append(sourcePart);
    if (!licenseName.isEmpty())
        parts.append(licenseName);
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString dictionaryGlossHtml(const QString &text, int rangeStart, int rangeEnd, const QString &prefix,
                            const QString &suffix, const QString &accent)
{
    // The range must be non-empty and lie inside the text; -1, -1 fails the first test. A range
    // that fails is ignored and the whole text is written plain.
    const bool ranged = rangeStart >= 0 && rangeStart < rangeEnd && rangeEnd <= text.size();
    // Without pre-wrap, HTML would collapse runs of blanks, and document positions would no longer
    // match those of the source text.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">") + prefix.toHtmlEscaped();
    if (ranged) {
        html += text.left(rangeStart).toHtmlEscaped();
        // The joiners between base words stay plain.
        const QString bases = text.mid(rangeStart, rangeEnd - rangeStart);
        // Underlined in the accent at half strength, the words themselves in the full accent.
        QColor line(accent);
        line.setAlphaF(0.5f);
        // HexArgb is needed because the default colour name leaves out the alpha set above.
        const QString open = QStringLiteral("<span style=\"color:%1; text-decoration: underline; text-decoration-color:%2\">")
                                 .arg(accent.toHtmlEscaped(), line.name(QColor::HexArgb));
        qsizetype at = 0;
        QRegularExpressionMatchIterator it = joinRe().globalMatch(bases);
        // Runs once more than there are joiners; the last round takes the tail. For "run and ran"
        // the pieces are 0 to 3 and 8 to 11, and the joiner from 3 to 8 is copied plain between
        // them.
        while (true) {
            const bool more = it.hasNext();
            const QRegularExpressionMatch m = more ? it.next() : QRegularExpressionMatch();
            const qsizetype stop = more ? m.capturedStart() : bases.size();
            const QString piece = bases.mid(at, stop - at);
            // A blank piece gets no underline but is still written, since dropping it would shift
            // the positions after it.
            html += piece.trimmed().isEmpty() ? piece.toHtmlEscaped() : open + piece.toHtmlEscaped() + QStringLiteral("</span>");
            if (!more)
                break;
            html += m.captured().toHtmlEscaped();
            at = m.capturedEnd();
        }
        html += text.mid(rangeEnd).toHtmlEscaped();
    } else {
        html += text.toHtmlEscaped();
    }
    html += suffix.toHtmlEscaped() + QStringLiteral("</span>");
    // Comes after all escaping, which would otherwise turn the tag itself into visible text.
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QVariantMap dictionaryGlossHit(const QString &text, int position, int rangeStart, int rangeEnd, int prefixLength,
                               bool tappable)
{
    const int at = position - prefixLength;
    // Taps on the prefix give a negative index and taps on the suffix one past the text; neither
    // reaches a word.
    if (at < 0 || at >= text.size())
        return {};
    const bool ranged = rangeStart >= 0 && rangeStart < rangeEnd && rangeEnd <= text.size();
    if (ranged && at >= rangeStart && at < rangeEnd) {
        const QString bases = text.mid(rangeStart, rangeEnd - rangeStart);
        const int inside = at - rangeStart;
        qsizetype from = 0;
        QRegularExpressionMatchIterator it = joinRe().globalMatch(bases);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The tap lies before this joiner, so `from` already marks the start of its piece. In
            // "run and ran" an index of 9 passes the joiner ending at 8 and gives "ran"; an index
            // of 5 is on the joiner.
            if (inside < m.capturedStart())
                break;
            if (inside < m.capturedEnd())
                return {}; // on a joiner
            from = m.capturedEnd();
        }
        const QRegularExpressionMatch next = joinRe().match(bases, from);
        const qsizetype to = next.hasMatch() ? next.capturedStart() : bases.size();
        const QString piece = bases.mid(from, to - from).trimmed();
        if (piece.isEmpty())
            return {};
        return {{QStringLiteral("word"), piece}, {QStringLiteral("base"), true}};
    }
    if (!tappable)
        return {};
    // Words are matched within their own part, so none runs into the base-word range.
    const int partStart = ranged && at >= rangeEnd ? rangeEnd : 0;
    // For "plural of run" with the range 10 to 13, a tap at 3 searches characters 0 to 10 and
    // finds "plural".
    const int partEnd = ranged && at < rangeStart ? rangeStart : int(text.size());
    const QString part = text.mid(partStart, partEnd - partStart);
    QRegularExpressionMatchIterator it = wordRe().globalMatch(part);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Matches come in text order, so once one starts after the tap, no later one can hold it.
        if (at - partStart < m.capturedStart())
            break;
        if (at - partStart < m.capturedEnd())
            return {{QStringLiteral("word"), m.captured()}, {QStringLiteral("base"), false}};
    }
    return {};
}

/*
 * Finds glossary terms in text, merges model proposals and reader edits into stored terms, and
 * rewrites former renderings to the current ones. The parts are joined by a term's list of
 * previous targets: mergeGlossaryCandidate and applyGlossaryEdit fill it, the encode and decode
 * functions convert it to and from JSON, and glossaryFixRules turns it into the replacements that
 * applyGlossaryFixes runs over text. Matching and fixing share one test of the script, which
 * selects whole-word or substring matching. The functions work on values and keep no state between
 * calls.
 */
#include "features/glossary/domain/glossary_terms.h"

#include "features/glossary/domain/term_rule.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

constexpr int kTermsPerExcerpt = 80;

// Tests one UTF-16 unit. The first range also takes in ASCII digits, spaces and punctuation, while
// surrogate halves fall outside all ranges, so a term with a character beyond the basic plane is
// matched as a substring.
bool isSpacedUnit(char16_t u)
{
    return u <= 0x024F || (u >= 0x0300 && u <= 0x036F) || (u >= 0x0370 && u <= 0x03FF) || (u >= 0x0400 && u <= 0x052F)
        || (u >= 0x1E00 && u <= 0x1EFF) || (u >= 0x2000 && u <= 0x206F);
}

// Marks count as part of a word, so a combining accent right after a match means the word goes on.
bool isWordUnit(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool sameTerm(const QString &a, const QString &b)
{
    return a.trimmed().toLower() == b.trimmed().toLower();
}

} // namespace

bool glossaryNeedsWordBoundary(const QString &text)
{
    // One unit from another script, such as a Chinese character in an otherwise Latin term, is
    // enough to switch the whole term to substring matching.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return isSpacedUnit(c.unicode()); });
}

bool glossaryTextContains(const QString &text, const QString &term)
{
    if (term.isEmpty())
        return false;
    if (!glossaryNeedsWordBoundary(term))
        return text.contains(term);
    // An edge is checked only where the term itself begins or ends with a word unit. "Mr." ends in
    // a full stop, so it is found in "Mr.Lee" although a letter follows.
    const bool checkStart = isWordUnit(term.front());
    const bool checkEnd = isWordUnit(term.back());
    // Goes on past occurrences that sit inside a longer word. For "Ann" in "Anna and Ann",
    // position 0 is refused because an "a" follows, and position 9 is accepted. Case has to match.
    for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
        const qsizetype end = at + term.size();
        const bool touchesBefore = checkStart && at > 0 && isWordUnit(text[at - 1]);
        const bool touchesAfter = checkEnd && end < text.size() && isWordUnit(text[end]);
        if (!touchesBefore && !touchesAfter)
            return true;
    }
    return false;
}

QList<GlossaryTerm> glossaryTermsIn(const QString &text, const QList<GlossaryTerm> &terms)
{
    QList<GlossaryTerm> found;
    if (text.isEmpty())
        return found;
    for (const GlossaryTerm &t : terms) {
        if (!t.ignored && !t.source.isEmpty() && !t.target.isEmpty() && glossaryTextContains(text, t.source))
            found.append(t);
    }
    // This order only decides who survives the cut: locked terms first, then by hits, with ties
    // kept in the caller's order. The result is sorted anew below.
    if (found.size() > kTermsPerExcerpt) {
        std::stable_sort(found.begin(), found.end(), [](const GlossaryTerm &a, const GlossaryTerm &b) {
            if (a.locked != b.locked)
                return a.locked;
            return a.hits > b.hits;
        });
        found = found.mid(0, kTermsPerExcerpt);
    }
    std::sort(found.begin(), found.end(), [](const GlossaryTerm &a, const GlossaryTerm &b) {
        if (a.source.size() != b.source.size())
            return a.source.size() > b.source.size();
        return a.source < b.source;
    });
    return found;
}

std::optional<GlossaryTerm> mergeGlossaryCandidate(const std::optional<GlossaryTerm> &stored,
                                                   const GlossaryCandidate &candidate, std::optional<int> chapterIdx)
{
    if (!stored) {
        GlossaryTerm t;
        t.source = candidate.source;
        t.target = candidate.target;
        t.kind = candidate.kind;
        t.origin = GlossaryOrigin::ai;
        t.unseen = true;
        t.fixPrevious = true;
        t.firstChapterIdx = chapterIdx;
        t.hits = 1;
        return t;
    }
    // An ignored term yields nullopt rather than an unchanged term, so the proposal neither
    // revives it nor adds a hit.
    if (stored->ignored)
        return std::nullopt;
    GlossaryTerm t = *stored;
    // The stored target always stays. If it is "Lin Feng" and "Lin Fung" is proposed, the latter
    // joins `previous` and hits go from 4 to 5. A proposal that merely repeats the source, apart
    // from case and outer spaces, is no rendering and is not recorded.
    if (candidate.target != stored->target && !sameTerm(candidate.target, candidate.source)
        && !t.previous.contains(candidate.target))
        t.previous.append(candidate.target);
    t.hits = stored->hits + 1;
    return t;
}

GlossaryTerm applyGlossaryEdit(const std::optional<GlossaryTerm> &stored, const GlossaryTerm &edited)
{
    QStringList previous = stored ? stored->previous : QStringList();
    if (stored && !stored->target.isEmpty() && stored->target != edited.target && !previous.contains(stored->target))
        previous.append(stored->target);
    // A target must not be listed as its own former rendering. Going from A back to B with
    // `previous` [B] first gives [B, A], then [A].
    previous.removeAll(edited.target);
    GlossaryTerm t;
    t.source = edited.source;
    t.target = edited.target;
    t.kind = edited.kind;
    t.note = edited.note;
    t.fixPrevious = edited.fixPrevious;
    // Origin, first chapter and hits come from the stored term, whatever the edited one holds.
    // Without a stored term the origin is the user, the chapter is unset and hits start at 0.
    t.origin = stored ? stored->origin : GlossaryOrigin::user;
    t.locked = true;
    t.ignored = false;
    t.unseen = false;
    t.previous = previous;
    t.firstChapterIdx = stored ? stored->firstChapterIdx : std::nullopt;
    t.hits = stored ? stored->hits : 0;
    return t;
}

// Malformed JSON or anything but an array gives an empty list; items that are empty or not strings
// are dropped and the rest kept.
QStringList decodeGlossaryPrevious(const QString &json)
{
    QStringList out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString() && !v.toString().isEmpty())
            out.append(v.toString());
    }
    return out;
}

QString encodeGlossaryPrevious(const QStringList &previous)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(previous)).toJson(QJsonDocument::Compact));
}

GlossaryFix::GlossaryFix(QString from, QString to)
    : m_from(std::move(from)), m_to(std::move(to)), m_wordBoundary(glossaryNeedsWordBoundary(m_from))
{
    // The lookarounds refuse a letter, number or mark on either side without consuming it, and the
    // escape makes punctuation in the old rendering literal. Copies of a fix share the compiled
    // pattern.
    if (m_wordBoundary)
        m_pattern = std::make_shared<QRegularExpression>(
            QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}])") + QRegularExpression::escape(m_from)
                + QStringLiteral("(?![\\p{L}\\p{N}\\p{M}])"),
            QRegularExpression::UseUnicodePropertiesOption);
}

QString GlossaryFix::applyTo(const QString &line) const
{
    QString out = line;
    if (m_pattern)
        out.replace(*m_pattern, m_to);
    else
        out.replace(m_from, m_to, Qt::CaseSensitive);
    return out;
}

QList<GlossaryFix> glossaryFixRules(const QList<GlossaryTerm> &terms)
{
    // Sources are gathered from all terms, ignored ones included, before any filtering, so that a
    // fix never rewrites text that is itself a term's source.
    QSet<QString> sources;
    for (const GlossaryTerm &t : terms)
        sources.insert(t.source.trimmed().toLower());
    QStringList order;
    QHash<QString, QString> mapped;
    for (const GlossaryTerm &t : terms) {
        if (t.ignored || !t.fixPrevious || t.kind == GlossaryKind::other || t.target.isEmpty())
            continue;
        for (const QString &raw : t.previous) {
            const QString prev = raw.trimmed();
            const int minimum = glossaryNeedsWordBoundary(prev) ? 3 : 2;
            // The minimum keeps very short renderings from hitting unrelated text: "Li" has 2
            // units and is dropped, while a two-character Chinese name passes. If two terms share
            // a former rendering, the first term in the list gets it.
            if (prev.isEmpty() || prev == t.target || sources.contains(prev.toLower()) || prev.size() < minimum
                || mapped.contains(prev))
                continue;
            mapped.insert(prev, t.target);
            order.append(prev);
        }
    }
    // Longer renderings go first, so "Lin Feng" is replaced as a whole before a fix for "Lin" can
    // change part of it.
    std::sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
        if (a.size() != b.size())
            return a.size() > b.size();
        return a < b;
    });
    QList<GlossaryFix> fixes;
    fixes.reserve(order.size());
    for (const QString &from : std::as_const(order))
        fixes.append(GlossaryFix(from, mapped.value(from)));
    return fixes;
}

QString applyGlossaryFixes(const QString &text, const QList<GlossaryFix> &fixes)
{
    if (fixes.isEmpty() || text.isEmpty())
        return text;
    return rewriteTextLines(text, [&fixes](const QString &line) {
        QString out = line;
        // The fixes run in list order, each on the line as the ones before it left it.
        for (const GlossaryFix &fix : fixes)
            out = fix.applyTo(out);
        return out;
    });
}

GlossarySheetView glossarySheetView(const QList<GlossaryTerm> &terms, const QString &search,
                                    std::optional<GlossaryKind> chosen)
{
    const QString query = search.trimmed().toLower();
    const auto matches = [&query](const GlossaryTerm &t) {
        return query.isEmpty() || t.source.toLower().contains(query) || t.target.toLower().contains(query)
            || t.note.toLower().contains(query);
    };
    GlossarySheetView view;
    // One slot per kind, indexed by the enum value; this needs `other` to stay the last and
    // highest enumerator.
    QList<bool> present(int(GlossaryKind::other) + 1, false);
    for (const GlossaryTerm &t : terms) {
        if (!t.ignored)
            present[int(t.kind)] = true;
    }
    for (int k = 0; k < present.size(); ++k) {
        if (present[k])
            view.kinds.append(GlossaryKind(k));
    }
    // Presence was gathered without regard to the search, so typing a query neither removes kinds
    // from the offer nor drops the chosen filter.
    if (chosen && present[int(*chosen)])
        view.kind = chosen;
    for (const GlossaryTerm &t : terms) {
        if (!matches(t))
            continue;
        if (t.ignored)
            view.ignored.append(t);
        else if (!view.kind || t.kind == *view.kind)
            view.shown.append(t);
    }
    std::stable_sort(view.shown.begin(), view.shown.end(), [](const GlossaryTerm &a, const GlossaryTerm &b) {
        if (a.unseen != b.unseen)
            return a.unseen;
        // A term without a first chapter counts as the largest int, so it sorts after one first
        // met in chapter 12.
        const int ca = a.firstChapterIdx.value_or(std::numeric_limits<int>::max());
        const int cb = b.firstChapterIdx.value_or(std::numeric_limits<int>::max());
        if (ca != cb)
            return ca < cb;
        return a.target.toLower() < b.target.toLower();
    });
    return view;
}

std::optional<GlossaryTerm> glossaryEditedTerm(const std::optional<GlossaryTerm> &edited, const QString &source,
                                               const QString &target, GlossaryKind kind, const QString &note,
                                               bool fixPrevious)
{
    const QString s = source.trimmed();
    const QString t = target.trimmed();
    if (s.isEmpty() || t.isEmpty())
        return std::nullopt;
    GlossaryTerm term;
    if (edited) {
        // Starting from the edited term keeps what the sheet does not pass in, such as hits and
        // previous targets.
        term = *edited;
    } else {
        term.origin = GlossaryOrigin::user;
        term.kind = GlossaryKind::other;
    }
    term.source = s;
    term.target = t;
    term.kind = kind;
    // Trimming comes before the cut, so a note of 120 units followed by 10 spaces loses only the
    // spaces.
    term.note = note.trimmed().left(kGlossaryNoteLimit);
    term.fixPrevious = fixPrevious;
    return term;
}

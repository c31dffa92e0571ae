/*
 * Applies literal find-and-replace rules to text, stores them as JSON and edits lists of them.
 * Applying filters the rules once, then runs each line through them in list order, so a later rule
 * sees what an earlier one wrote. The list readers skip entries they cannot use and report no
 * error, so unusable input simply gives an empty list. The edit functions work on copies: the
 * caller's list stays as it was, and an edit that cannot be made gives none.
 */
#include "features/glossary/domain/term_rule.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

constexpr int kDescriptionMax = 120;

// What a Unicode-aware trim removes: the toolkit's spaces plus the byte-order mark.
bool isTrimSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// The result points into the caller's text and must not outlive it.
QStringView trimmedView(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimSpace(text[from]))
        ++from;
    while (to > from && isTrimSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool isBlank(QStringView text)
{
    return trimmedView(text).isEmpty();
}

// Closing punctuation that a removed term's leading space gives way to ("Hello TERM, world" → "Hello, world").
bool isClosingPunctuation(QChar c)
{
    static const QString kClosing = QString::fromUtf16(
        u",.;:!?)]}\u2026\uFF0C\u3002\uFF1B\uFF1A\uFF01\uFF1F\u3001\uFF09\u300D\u300F\u201D\u2019");
    return kClosing.contains(c);
}

// Removes each occurrence along with a space that would be left over. The term must not be empty:
// the search would find it at the cursor again and never move on. applyTermRulesTo filters such
// rules out.
QString removeTerm(const QString &line, const QString &term)
{
    qsizetype at = line.indexOf(term);
    if (at < 0)
        return line;
    const QStringView text(line);
    QString out;
    out.reserve(line.size());
    qsizetype cursor = 0;
    // True at the start of the line, so "TERM b" becomes "b" without a leading space. Where two
    // terms touch, the gap between them is empty and the earlier value is kept: "a TERMTERM b"
    // gives "a b".
    bool spaceBefore = true;
    while (at >= 0) {
        const QStringView gap = text.mid(cursor, at - cursor);
        const bool gapEndsWithSpace = gap.endsWith(u' ');
        if (!gap.isEmpty())
            spaceBefore = gapEndsWithSpace;
        const qsizetype end = at + term.size();
        if (end < line.size()) {
            const QChar next = line[end];
            if (gapEndsWithSpace && isClosingPunctuation(next)) {
                out += gap.chopped(1);
                cursor = end;
            } else {
                out += gap;
                cursor = end;
                // A space on both sides would leave two, so the one after the term is skipped: "a
                // TERM b" gives "a b".
                if (spaceBefore && next == u' ')
                    ++cursor;
            }
        } else {
            // At the end of the line the space before the term goes: "a TERM" gives "a".
            out += gapEndsWithSpace ? gap.chopped(1) : gap;
            cursor = end;
        }
        at = line.indexOf(term, cursor);
    }
    out += text.mid(cursor);
    return out;
}

QString quoted(const QString &text)
{
    // A one-element array is serialized to get Qt's JSON string escaping, and its two brackets are
    // then cut off.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString sanitizeRuleDescription(const QJsonValue &value)
{
    if (!value.isString())
        return QString();
    QString text = value.toString();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = trimmedView(text).toString();
    if (text.size() > kDescriptionMax) {
        const QStringView cut = QStringView(text).left(kDescriptionMax);
        // Only the end needs another trim, as the start was trimmed before the cut.
        qsizetype to = cut.size();
        while (to > 0 && isTrimSpace(cut[to - 1]))
            --to;
        text = cut.left(to).toString();
    }
    return text;
}

std::optional<TermRule> TermRule::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue pattern = object.value(QStringLiteral("pattern"));
    const QJsonValue replacement = object.value(QStringLiteral("replacement"));
    // The replacement must be a string but may be empty, which makes a rule that removes its
    // pattern.
    if (!pattern.isString() || pattern.toString().isEmpty() || !replacement.isString())
        return std::nullopt;
    const QJsonValue enabled = object.value(QStringLiteral("enabled"));
    return TermRule{pattern.toString(), replacement.toString(), enabled.isBool() ? enabled.toBool() : true,
                    sanitizeRuleDescription(object.value(QStringLiteral("description")))};
}

QString TermRule::toJsonText() const
{
    // The three-argument arg fills the places in one pass, so a pattern that itself holds "%2" is
    // written as it stands; chained calls would fill it in.
    QString text = QStringLiteral("{\"pattern\":%1,\"replacement\":%2,\"enabled\":%3")
                       .arg(quoted(pattern), quoted(replacement), enabled ? QStringLiteral("true") : QStringLiteral("false"));
    if (!description.isEmpty())
        text += QStringLiteral(",\"description\":") + quoted(description);
    return text + QLatin1Char('}');
}

QJsonValue TermRule::toJson() const
{
    QJsonObject object{{QStringLiteral("pattern"), pattern},
                       {QStringLiteral("replacement"), replacement},
                       {QStringLiteral("enabled"), enabled}};
    if (!description.isEmpty())
        object.insert(QStringLiteral("description"), description);
    return object;
}

QList<TermRule> TermRule::fromJsonArray(const QJsonValue &value)
{
    QList<TermRule> rules;
    if (!value.isArray())
        return rules;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (std::optional<TermRule> rule = fromJson(element))
            rules.append(std::move(*rule));
    }
    return rules;
}

QList<TermRule> TermRule::decodeList(const QString &text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    return fromJsonArray(doc.array());
}

QString TermRule::encodeList(const QList<TermRule> &rules)
{
    QStringList items;
    items.reserve(rules.size());
    for (const TermRule &rule : rules)
        items.append(rule.toJsonText());
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

size_t qHash(const TermRule &rule, size_t seed)
{
    // Takes the same four fields as the defaulted operator==, so equal rules hash alike.
    return qHashMulti(seed, rule.pattern, rule.replacement, rule.enabled, rule.description);
}

QString applyTermRulesTo(const QString &text, const QList<TermRule> &rules)
{
    if (rules.isEmpty() || text.isEmpty())
        return text;
    // The pointers lead into the caller's list, which must stay unchanged until the lines are
    // rewritten.
    QList<const TermRule *> active;
    for (const TermRule &rule : rules) {
        if (rule.enabled && !rule.pattern.isEmpty())
            active.append(&rule);
    }
    // A text that holds no pattern comes back as it is, without splitting it into lines.
    if (active.isEmpty() || std::none_of(active.begin(), active.end(), [&text](const TermRule *r) { return text.contains(r->pattern); }))
        return text;
    return rewriteTextLines(text, [&active](const QString &line) {
        // Rules chain: with a→b before b→c, "a" ends as "c"; in the other order it ends as "b".
        QString result = line;
        for (const TermRule *rule : active) {
            // A plain replace with nothing would leave the spaces from both sides of the term.
            if (rule->replacement.isEmpty())
                result = removeTerm(result, rule->pattern);
            else
                result.replace(rule->pattern, rule->replacement, Qt::CaseSensitive);
        }
        return result;
    });
}

QString rewriteTextLines(const QString &text, const std::function<QString(const QString &)> &change)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.isEmpty())
            continue;
        // When the result is refused below, the line falls back to its form before the first rule:
        // with a→b and then b removed, "a" becomes "b", then empty, and so stays "a".
        QString result = change(line);
        // A line with text is never emptied; a line that was blank takes what the change made of it.
        if (!isBlank(result) || isBlank(line))
            line = std::move(result);
    }
    return lines.join(QLatin1Char('\n'));
}

int findTermRuleForSelection(const QList<TermRule> &rules, const QString &selection)
{
    const QString wanted = trimmedView(selection).toString();
    if (wanted.isEmpty())
        return -1;
    // Patterns come first and disabled rules count, so selecting a pattern reaches its rule even
    // when it is off. The later passes look for replaced text, which only enabled rules produce.
    for (int i = 0; i < rules.size(); ++i) {
        if (rules[i].pattern == wanted)
            return i;
    }
    for (int i = 0; i < rules.size(); ++i) {
        const QStringView replaced = trimmedView(rules[i].replacement);
        if (rules[i].enabled && !replaced.isEmpty() && replaced == wanted)
            return i;
    }
    // Containment is the weakest hint, so it counts only when a single rule fits. "the Iron Sect"
    // finds the rule whose replacement is "Iron Sect"; with a second enabled rule giving "Sect"
    // the answer is -1.
    int found = -1;
    for (int i = 0; i < rules.size(); ++i) {
        const QStringView replaced = trimmedView(rules[i].replacement);
        if (!rules[i].enabled || replaced.size() < 2 || !wanted.contains(replaced))
            continue;
        if (found >= 0)
            return -1; // ambiguous
        found = i;
    }
    return found;
}

namespace TermRuleEdits {

std::optional<QList<TermRule>> add(const QList<TermRule> &rules, const TermRule &rule)
{
    // Only an empty pattern is refused; one that the list already has is added as a further rule.
    if (rule.pattern.isEmpty())
        return std::nullopt;
    QList<TermRule> next = rules;
    next.append(rule);
    return next;
}

QList<TermRule> distinct(const QList<TermRule> &rules)
{
    QList<TermRule> kept;
    QSet<QString> patterns;
    for (const TermRule &rule : rules) {
        if (rule.pattern.isEmpty() || patterns.contains(rule.pattern))
            continue;
        patterns.insert(rule.pattern);
        kept.append(rule);
    }
    return kept;
}

std::optional<QList<TermRule>> addAll(const QList<TermRule> &rules, const QList<TermRule> &incoming)
{
    const QList<TermRule> survivors = distinct(incoming);
    if (survivors.isEmpty())
        return std::nullopt;
    // Saved rules with an incoming pattern are left out and the survivors appended: patterns [a,
    // b] with incoming [b, c] give [a, b, c], with b and c from the incoming list. A replaced rule
    // thus moves to the end and is applied later than before.
    QSet<QString> replaced;
    for (const TermRule &rule : survivors)
        replaced.insert(rule.pattern);
    QList<TermRule> next;
    for (const TermRule &rule : rules) {
        if (!replaced.contains(rule.pattern))
            next.append(rule);
    }
    next += survivors;
    return next;
}

std::optional<QList<TermRule>> update(const QList<TermRule> &rules, int index, const TermRule &rule)
{
    if (index < 0 || index >= rules.size() || rule.pattern.isEmpty())
        return std::nullopt;
    QList<TermRule> next = rules;
    // The rule keeps its position, and with it its turn when the rules are applied.
    next[index] = rule;
    return next;
}

std::optional<QList<TermRule>> remove(const QList<TermRule> &rules, int index)
{
    if (index < 0 || index >= rules.size())
        return std::nullopt;
    QList<TermRule> next = rules;
    next.removeAt(index);
    return next;
}

std::optional<QList<TermRule>> reorder(const QList<TermRule> &rules, int from, int to)
{
    if (from < 0 || from >= rules.size() || to < 0 || to >= rules.size() || from == to)
        return std::nullopt;
    QList<TermRule> next = rules;
    const TermRule moved = next.takeAt(from);
    // The target is an index in the list after the removal: [A, B, C, D] from 0 to 2 gives [B, C,
    // A, D]. The list is one shorter by then, so the highest target allowed appends.
    next.insert(to, moved);
    return next;
}

std::optional<QList<TermRule>> toggle(const QList<TermRule> &rules, int index, bool enabled)
{
    // A rule already in the wanted state gives none, so the caller has no unchanged list to write.
    if (index < 0 || index >= rules.size() || rules[index].enabled == enabled)
        return std::nullopt;
    QList<TermRule> next = rules;
    next[index] = rules[index].copyWith(enabled);
    return next;
}

} // namespace TermRuleEdits

/*
 * Turns text into a bounded rule pack and a pack back into JSON. Reading goes in stages: cut out
 * the outermost braces, parse, check version and kind, then clean the rules one by one, so a bad
 * rule costs only itself while a bad envelope refuses the whole text. A pack can also be compared
 * with a saved rule list by pattern. Writing builds a JSON object first and passes it with one key
 * list to the ordered writer, for the indented and the compact form alike.
 */
#include "features/glossary/domain/rule_pack.h"

#include "core/config/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVariant>
#include <algorithm>

namespace {

constexpr int kLabelMax = 60;

// Breaks are removed, not turned into spaces: "a", a line feed and "b" become "ab".
// applyTermRulesTo works on one line at a time, so a pattern that kept a line feed could match
// nothing there. Outer spaces stay, as they are part of what is matched.
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString sanitizeLabel(const QJsonValue &value)
{
    if (!value.isString())
        return QString();
    QString text = value.toString();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    // The cut can land just after a space, hence the second trim: 59 letters, a space and more
    // text give 59 letters.
    if (text.size() > kLabelMax)
        text = text.left(kLabelMax).trimmed();
    return text;
}

// More lenient than TermRule::fromJson about the replacement: a missing or non-string one becomes
// "", which makes a rule that removes its pattern.
std::optional<RulePackRule> sanitizeRule(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject o = entry.toObject();
    const QJsonValue pattern = o.value(QStringLiteral("pattern"));
    if (!pattern.isString())
        return std::nullopt;
    RulePackRule rule;
    rule.pattern = withoutLineBreaks(pattern.toString());
    if (rule.pattern.isEmpty())
        return std::nullopt;
    const QJsonValue replacement = o.value(QStringLiteral("replacement"));
    rule.replacement = replacement.isString() ? withoutLineBreaks(replacement.toString()) : QString();
    // Overlong text drops the rule instead of being cut, because a shortened pattern would match
    // other text. Lengths are UTF-16 units counted without the breaks: 200 passes, 201 does not.
    if (rule.pattern.size() > RulePack::kMaxRuleText || rule.replacement.size() > RulePack::kMaxRuleText)
        return std::nullopt;
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    rule.enabled = enabled.isBool() ? enabled.toBool() : true;
    rule.description = sanitizeRuleDescription(o.value(QStringLiteral("description")));
    return rule;
}

// Whether the top-level "v" member is written as an integer (no fraction, no exponent) in the source: the
// toolkit's parser keeps 1.0 as the integer 1, so the literal is looked at.
bool versionWrittenAsInteger(const QByteArray &source)
{
    // The scan relies on the source having parsed as JSON already: it follows only strings and
    // nesting depth and checks no syntax.
    int depth = 0;
    bool inString = false;
    qsizetype stringStart = 0;
    QByteArray lastString;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so that an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
                lastString = source.mid(stringStart, i - stringStart);
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ':' && depth == 1 && lastString == "v") {
            // Depth 1 is the pack object itself; a "v" key inside the novel or a rule lies deeper
            // and is passed over. The character after the digits decides: 1 followed by a brace is
            // an integer, while 1.0 stops at the point and 1e0 at the e, and both are refused.
            qsizetype j = i + 1;
            while (j < source.size() && (source[j] == ' ' || source[j] == '\t' || source[j] == '\n' || source[j] == '\r'))
                ++j;
            if (j < source.size() && source[j] == '-')
                ++j;
            while (j < source.size() && source[j] >= '0' && source[j] <= '9')
                ++j;
            return !(j < source.size() && (source[j] == '.' || source[j] == 'e' || source[j] == 'E'));
        } else if (c == ',') {
            lastString.clear();
        }
    }
    return true;
}

// The version when it is an integer, none otherwise.
std::optional<qint64> versionOf(const QJsonObject &object, const QByteArray &source)
{
    const QJsonValue v = object.value(QStringLiteral("v"));
    // toInteger gives 0 for a fraction, so 1.5 fails the comparison; 1.0 passes it and is caught
    // by the scan of the source.
    if (!v.isDouble() || v.toDouble() != double(v.toInteger()) || !versionWrittenAsInteger(source))
        return std::nullopt;
    return v.toInteger();
}

} // namespace

// Written packs carry these strings, so rulePackKindFromWire must know the same two or a written
// pack can no longer be read.
QString rulePackKindWire(RulePackKind kind)
{
    return kind == RulePackKind::pronunciation ? QStringLiteral("pronunciation-rules") : QStringLiteral("term-rules");
}

std::optional<RulePackKind> rulePackKindFromWire(const QString &wire)
{
    if (wire == QLatin1String("pronunciation-rules"))
        return RulePackKind::pronunciation;
    if (wire == QLatin1String("term-rules"))
        return RulePackKind::term;
    return std::nullopt;
}

std::optional<RulePackNovel> RulePackNovel::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue key = o.value(QStringLiteral("key"));
    if (!key.isString() || key.toString().isEmpty())
        return std::nullopt;
    // Only the key is required; the title may end up empty. parse takes none from here as a pack
    // without a novel, not as an error.
    return RulePackNovel{key.toString(), sanitizeLabel(o.value(QStringLiteral("title")))};
}

QJsonObject RulePackNovel::toJson() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title}};
}

RulePackParseResult RulePack::parse(const QString &text)
{
    // Prose around the pack is allowed, but a brace in it widens the slice: with "{hi}" in front,
    // the slice starts there and fails to parse.
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < first || text.size() > kMaxTextBytes)
        return RulePackError::notJson;
    const QByteArray source = text.mid(first, last - first + 1).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(source, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return RulePackError::notJson; // deep nesting included: the parser refuses it
    const QJsonObject o = doc.object();
    const std::optional<qint64> version = versionOf(o, source);
    if (!version)
        return RulePackError::notAPack;
    // Checked before the kind, so that a newer pack whose kind is unknown here is still reported
    // as a newer version.
    if (*version > 1)
        return RulePackError::unsupportedVersion;
    const QJsonValue kind = o.value(QStringLiteral("kind"));
    const std::optional<RulePackKind> k = kind.isString() ? rulePackKindFromWire(kind.toString()) : std::nullopt;
    if (!k)
        return RulePackError::notAPack;
    const QJsonValue rules = o.value(QStringLiteral("rules"));
    if (!rules.isArray())
        return RulePackError::notAPack;
    RulePackParsed parsed;
    parsed.pack.kind = *k;
    QSet<QString> patterns;
    for (const QJsonValue &entry : rules.toArray()) {
        // Past the cap, entries are only counted: 305 valid, distinct rules give 300 kept and 5
        // dropped.
        if (parsed.pack.rules.size() >= kMaxRules) {
            ++parsed.dropped;
            continue;
        }
        const std::optional<RulePackRule> rule = sanitizeRule(entry);
        // Patterns are compared after cleaning, so "a" and "a" with a line break are the same one.
        // The first stays, even if the later one has another replacement.
        if (!rule || patterns.contains(rule->pattern)) {
            ++parsed.dropped;
            continue;
        }
        patterns.insert(rule->pattern);
        parsed.pack.rules.append(*rule);
    }
    if (parsed.pack.rules.isEmpty())
        return RulePackError::empty;
    parsed.pack.name = sanitizeLabel(o.value(QStringLiteral("name")));
    parsed.pack.lang = sanitizeLabel(o.value(QStringLiteral("lang")));
    parsed.pack.engine = sanitizeLabel(o.value(QStringLiteral("engine")));
    parsed.pack.author = sanitizeLabel(o.value(QStringLiteral("author")));
    parsed.pack.novel = RulePackNovel::fromJson(o.value(QStringLiteral("novel")));
    return parsed;
}

QJsonObject RulePack::toJson() const
{
    // QJsonObject sorts its keys, so the insertion order here does not reach the output;
    // packKeyOrder sets the written order.
    QJsonObject o{{QStringLiteral("v"), 1}, {QStringLiteral("kind"), rulePackKindWire(kind)}};
    const auto label = [&o](const char *key, const QString &value) {
        if (!value.isEmpty())
            o.insert(QLatin1String(key), value);
    };
    label("name", name);
    label("lang", lang);
    label("engine", engine);
    label("author", author);
    if (novel)
        o.insert(QStringLiteral("novel"), novel->toJson());
    QJsonArray array;
    for (const RulePackRule &rule : rules)
        array.append(rule.toJson());
    o.insert(QStringLiteral("rules"), array);
    return o;
}

namespace {

// A pack is written with its keys in the document's own order (the pack's, the novel's, a rule's).
const QStringList &packKeyOrder()
{
    // One flat list serves all three levels, whose key names do not overlap. A key added to one of
    // the toJson methods needs its place here as well.
    static const QStringList order{QStringLiteral("v"),       QStringLiteral("kind"),        QStringLiteral("name"),
                                   QStringLiteral("lang"),    QStringLiteral("engine"),      QStringLiteral("author"),
                                   QStringLiteral("novel"),   QStringLiteral("key"),         QStringLiteral("title"),
                                   QStringLiteral("rules"),   QStringLiteral("pattern"),     QStringLiteral("replacement"),
                                   QStringLiteral("enabled"), QStringLiteral("description")};
    return order;
}

} // namespace

QString RulePack::encode() const
{
    return QString::fromUtf8(OrderedJson::write(toJson(), packKeyOrder(), 2));
}

QByteArray RulePack::encodeCompact() const
{
    return OrderedJson::write(toJson(), packKeyOrder());
}

RulePackDiff RulePack::diffAgainst(const QList<RulePackRule> &existing) const
{
    // Only pattern and replacement count: a saved rule that is disabled or described differently
    // still makes a duplicate. With a→b saved, a→b is a duplicate, a→c a conflict and b→c new.
    QHash<QString, QString> replacementOf;
    for (const RulePackRule &rule : existing)
        replacementOf.insert(rule.pattern, rule.replacement); // the last of a pattern wins
    RulePackDiff diff;
    for (const RulePackRule &rule : rules) {
        const auto it = replacementOf.constFind(rule.pattern);
        if (it == replacementOf.constEnd())
            diff.newRules.append(rule);
        else if (*it == rule.replacement)
            diff.duplicates.append(rule);
        else
            ++diff.conflicts;
    }
    return diff;
}

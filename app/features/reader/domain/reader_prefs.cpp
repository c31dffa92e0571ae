/*
 * Converts reader preferences between the struct, the JSON text of single settings and a
 * QVariantMap of the fields. READER_PREFS_FIELDS is expanded with different macros to copy, write,
 * read and change fields, and each expansion picks its helper overload by the field's type. What
 * toVariant writes, fromMapValue must be able to read, while the narrower fromVariant serves
 * changes to plain fields. The JSON decoders answer unreadable text with an empty result and leave
 * out elements they cannot use.
 */
#include "features/reader/domain/reader_prefs.h"

#include "features/glossary/domain/term_rule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace {

// A JSON string literal (quotes and escapes) for hand-written documents whose key order matters.
QString quoted(const QString &text)
{
    // Qt escapes the text inside a one-element array, and the two brackets are then cut off: for
    // the text a, the array takes 5 bytes and the middle 3 are the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// None means a syntax error only. A valid document may still be an array or an object, so callers
// check which one they got.
std::optional<QJsonDocument> parse(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

// Whole numbers only: 5 and 5.0 pass, while 5.5 and the string "5" give none.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        return std::nullopt;
    // toInteger keeps integers beyond 2^53 exact, where the double alone would round them.
    return value.toInteger(qint64(d));
}

// All three colours are required, and one that is missing or not whole refuses the theme. A
// missing or empty id or name is filled in instead.
std::optional<CustomReaderTheme> themeFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto bg = integerOf(object.value(QStringLiteral("bg")));
    const auto text = integerOf(object.value(QStringLiteral("text")));
    const auto accent = integerOf(object.value(QStringLiteral("accent")));
    if (!bg || !text || !accent)
        return std::nullopt;
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    CustomReaderTheme theme;
    theme.id = id.isString() && !id.toString().isEmpty() ? id.toString() : QStringLiteral("legacy");
    theme.name = name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("Custom");
    // Keeping the low 32 bits lets a colour written as a signed number read back correctly: -1
    // becomes 0xFFFFFFFF.
    theme.bg = QRgb(quint64(*bg) & 0xFFFFFFFFu);
    theme.text = QRgb(quint64(*text) & 0xFFFFFFFFu);
    theme.accent = QRgb(quint64(*accent) & 0xFFFFFFFFu);
    return theme;
}

// Colours are written as unsigned decimals, so opaque black is 4278190080, which themeFromJson
// reads back unchanged.
QString themeJson(const CustomReaderTheme &theme)
{
    // One substitution pass: a chained arg() would also fill a "%3" typed into the name, leaving the document
    // unreadable and every custom theme lost at the next load.
    return QStringLiteral("{\"id\":%1,\"name\":%2,\"bg\":%3,\"text\":%4,\"accent\":%5}")
        .arg(quoted(theme.id), quoted(theme.name), QString::number(quint32(theme.bg)),
             QString::number(quint32(theme.text)), QString::number(quint32(theme.accent)));
}

// Wraps a value as it is. The non-template overloads below win for their exact types, so a new
// list type needs one here and a matching fromMapValue.
template <class T>
QVariant toVariant(const T &value)
{
    return QVariant::fromValue(value);
}
// Actions are stored by key rather than by enum number, so reordering the enum does not change
// what a saved map means.
QVariant toVariant(const SelectionActionList &list)
{
    QStringList keys;
    for (SelectionQuickAction action : list)
        keys << selectionQuickActionKey(action);
    return keys;
}
QVariant toVariant(const ReaderActionList &list)
{
    QStringList keys;
    for (ReaderAction action : list)
        keys << readerActionKey(action);
    return keys;
}
QVariant toVariant(const ColorList &list)
{
    QVariantList out;
    // The wider signed type keeps the colour positive: 0xFFFFFFFF is written as 4294967295, not
    // -1.
    for (QRgb color : list)
        out << qint64(color);
    return out;
}
QVariant toVariant(const TtsFilterRuleList &list)
{
    QVariantList out;
    for (const TtsFilterRule &rule : list) {
        out << QVariantMap{{"pattern", rule.pattern}, {"replacement", rule.replacement}, {"enabled", rule.enabled},
                           {"description", rule.description}};
    }
    return out;
}
QVariant toVariant(const CustomThemeList &list)
{
    QVariantList out;
    for (const CustomReaderTheme &theme : list) {
        out << QVariantMap{{"id", theme.id}, {"name", theme.name}, {"bg", qint64(theme.bg)},
                           {"text", qint64(theme.text)}, {"accent", qint64(theme.accent)}};
    }
    return out;
}
// No value becomes an invalid QVariant, which optionalFrom recognises as null and reads back as no
// value.
QVariant toVariant(const OptionalDateTime &value)
{
    return value ? QVariant(*value) : QVariant();
}
QVariant toVariant(const OptionalString &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Field types without an overload below, such as the lists, end up here and are refused with the
// field untouched.
template <class T>
bool fromVariant(T &, const QVariant &)
{
    return false;
}
// Numbers are judged by whether they convert, not by their type, so the string "1.5" is accepted.
// A failed conversion leaves the field as it was.
bool fromVariant(double &field, const QVariant &value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (ok)
        field = d;
    return ok;
}
bool fromVariant(int &field, const QVariant &value)
{
    bool ok = false;
    const int i = value.toInt(&ok);
    if (ok)
        field = i;
    return ok;
}
bool fromVariant(bool &field, const QVariant &value)
{
    // The type must match exactly, because QVariant would convert a string such as "off" to true.
    if (value.typeId() != QMetaType::Bool)
        return false;
    field = value.toBool();
    return true;
}
bool fromVariant(QString &field, const QVariant &value)
{
    // Exact again, since a number would otherwise be converted to text without any sign of a
    // mistake.
    if (value.typeId() != QMetaType::QString)
        return false;
    field = value.toString();
    return true;
}

// Reading back what toVariant wrote, for every kind of field: the plain kinds as above, the lists and optional
// values in the forms toVariant gives them.
template <class T>
bool fromMapValue(T &field, const QVariant &value)
{
    // Plain fields get the same checks as in withVariantChanges, which calls fromVariant directly
    // and so never reaches the list and optional overloads below.
    return fromVariant(field, value);
}
// An optional value: null clears it, a value of the stored type sets it.
template <class T>
bool optionalFrom(std::optional<T> &field, const QVariant &value)
{
    // Null is tested before the type, since an invalid QVariant has no type that could match T.
    if (value.isNull()) {
        field.reset();
        return true;
    }
    if (value.typeId() != QMetaType::fromType<T>().id())
        return false;
    field = value.value<T>();
    return true;
}
bool fromMapValue(OptionalString &field, const QVariant &value)
{
    return optionalFrom(field, value);
}
bool fromMapValue(OptionalDateTime &field, const QVariant &value)
{
    return optionalFrom(field, value);
}
bool fromMapValue(QStringList &field, const QVariant &value)
{
    // A single string also converts and is read as a list of one.
    if (!value.canConvert<QStringList>())
        return false;
    field = value.toStringList();
    return true;
}
// A list of actions stored by their keys; unknown keys are left out.
template <class A>
bool keyedFrom(QList<A> &field, const QVariant &value, std::optional<A> (*fromKey)(const QString &))
{
    // The new list is built aside and replaces the old one whole. If no key is known, the field
    // ends up empty and the result is still true.
    QList<A> out;
    for (const QString &key : value.toStringList())
        if (const std::optional<A> action = fromKey(key))
            out << *action;
    field = out;
    return true;
}
bool fromMapValue(SelectionActionList &field, const QVariant &value)
{
    return keyedFrom(field, value, &selectionQuickActionFromKey);
}
bool fromMapValue(ReaderActionList &field, const QVariant &value)
{
    return keyedFrom(field, value, &readerActionFromKey);
}
// A list written one entry per element.
template <class T, class Entry>
bool listFrom(QList<T> &field, const QVariant &value, Entry entryOf)
{
    // Unlike keyedFrom, this drops nothing: each entry yields one element, so length and order are
    // kept.
    QList<T> out;
    for (const QVariant &entry : value.toList())
        out << entryOf(entry);
    field = out;
    return true;
}
bool fromMapValue(ColorList &field, const QVariant &value)
{
    return listFrom(field, value, [](const QVariant &v) { return QRgb(v.toLongLong()); });
}
bool fromMapValue(TtsFilterRuleList &field, const QVariant &value)
{
    // A rule without an "enabled" entry counts as enabled; the missing texts read as empty.
    return listFrom(field, value, [](const QVariant &v) {
        const QVariantMap m = v.toMap();
        return TtsFilterRule{m.value(QStringLiteral("pattern")).toString(), m.value(QStringLiteral("replacement")).toString(),
                             m.value(QStringLiteral("enabled"), true).toBool(), m.value(QStringLiteral("description")).toString()};
    });
}
bool fromMapValue(CustomThemeList &field, const QVariant &value)
{
    // Nothing is refused here, unlike in themeFromJson: a missing colour reads as 0 and a missing
    // id as empty text.
    return listFrom(field, value, [](const QVariant &v) {
        const QVariantMap m = v.toMap();
        return CustomReaderTheme{m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("name")).toString(),
                                 QRgb(m.value(QStringLiteral("bg")).toLongLong()),
                                 QRgb(m.value(QStringLiteral("text")).toLongLong()),
                                 QRgb(m.value(QStringLiteral("accent")).toLongLong())};
    });
}

} // namespace

const TtsFilterRuleList &defaultTtsFilterRules()
{
    static const TtsFilterRuleList rules{
        {QStringLiteral("---"), QStringLiteral(" "), true, QString()},
        {QStringLiteral("***"), QStringLiteral(" "), true, QString()},
        {QStringLiteral("..."), QStringLiteral(", "), true, QString()},
    };
    return rules;
}

// An unset change keeps the current value, so callers name only what differs.
CustomReaderTheme CustomReaderTheme::copyWith(const Changes &changes) const
{
    CustomReaderTheme copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.bg)
        copy.bg = *changes.bg;
    if (changes.text)
        copy.text = *changes.text;
    if (changes.accent)
        copy.accent = *changes.accent;
    return copy;
}

std::optional<CustomReaderTheme> CustomThemeCollection::active() const
{
    if (themes.isEmpty())
        return std::nullopt;
    // A selected id that no theme carries falls through to the first theme, so a non-empty
    // collection always has an active one. Of two themes with the same id, the earlier wins.
    if (selected) {
        for (const CustomReaderTheme &theme : themes) {
            if (theme.id == *selected)
                return theme;
        }
    }
    return themes.first();
}

QString CustomThemeCollection::encode() const
{
    QStringList items;
    for (const CustomReaderTheme &theme : themes)
        items << themeJson(theme);
    // Both texts go through one arg() call, so a "%2" typed into a theme name is not taken for a
    // place to fill in.
    return QStringLiteral("{\"themes\":[%1],\"selected\":%2}")
        .arg(items.join(QLatin1Char(',')), selected ? quoted(*selected) : QStringLiteral("null"));
}

CustomThemeCollection CustomThemeCollection::decode(const QString &text)
{
    const std::optional<QJsonDocument> doc = parse(text);
    if (!doc || !doc->isObject())
        return {};
    const QJsonObject object = doc->object();
    const QJsonValue themes = object.value(QStringLiteral("themes"));
    if (!themes.isArray()) {
        // The earlier single-theme form: the object is one theme, selected.
        if (const auto theme = themeFromJson(object))
            return CustomThemeCollection{{*theme}, theme->id};
        return {};
    }
    CustomThemeCollection collection;
    for (const QJsonValue &element : themes.toArray()) {
        if (const auto theme = themeFromJson(element))
            collection.themes << *theme;
    }
    const QJsonValue selected = object.value(QStringLiteral("selected"));
    // The id is taken without checking that a theme has it, as active() copes with an unknown one.
    // A stored null leaves the selection unset.
    if (selected.isString())
        collection.selected = selected.toString();
    return collection;
}

// Speech filter rules share the term rules' stored form and reading rules.
QString ttsFilterRuleJson(const TtsFilterRule &rule)
{
    // The values are passed by position, and three of the four are strings, so a swapped pair
    // would still compile. The order has to follow TermRule's members here and TtsFilterRule's in
    // the function below.
    return TermRule{rule.pattern, rule.replacement, rule.enabled, rule.description}.toJsonText();
}

std::optional<TtsFilterRule> ttsFilterRuleFromJson(const QJsonValue &value)
{
    const std::optional<TermRule> rule = TermRule::fromJson(value);
    if (!rule)
        return std::nullopt;
    return TtsFilterRule{rule->pattern, rule->replacement, rule->enabled, rule->description};
}

QString ReaderPrefs::encodeTtsFilterRules(const TtsFilterRuleList &rules)
{
    QStringList items;
    for (const TtsFilterRule &rule : rules)
        items << ttsFilterRuleJson(rule);
    // The items are JSON text already, so they are only joined; no rules give "[]", which decodes
    // to an empty list.
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

TtsFilterRuleList ReaderPrefs::decodeTtsFilterRules(const QString &text)
{
    TtsFilterRuleList rules;
    const std::optional<QJsonDocument> doc = parse(text);
    if (!doc || !doc->isArray())
        return rules;
    // An element that is not a readable rule is skipped, and the others keep their order.
    for (const QJsonValue &element : doc->array()) {
        if (const auto rule = ttsFilterRuleFromJson(element))
            rules << *rule;
    }
    return rules;
}

QString ReaderPrefs::encodeHiddenBuiltInHighlightKeys(const QStringList &keys)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

QStringList ReaderPrefs::decodeHiddenBuiltInHighlightKeys(const QString &text)
{
    QStringList keys;
    const std::optional<QJsonDocument> doc = parse(text);
    if (!doc || !doc->isArray())
        return keys;
    for (const QJsonValue &element : doc->array()) {
        // The first of repeated keys stays and anything but a string is skipped: ["a","b","a",3]
        // gives a and b.
        if (element.isString() && !keys.contains(element.toString()))
            keys << element.toString();
    }
    return keys;
}

QString ReaderPrefs::encodeCustomHighlightColors(const ColorList &colors)
{
    QJsonArray array;
    for (QRgb color : colors)
        array.append(qint64(quint32(color)));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ColorList ReaderPrefs::decodeCustomHighlightColors(const QString &text)
{
    ColorList colors;
    const std::optional<QJsonDocument> doc = parse(text);
    if (!doc || !doc->isArray())
        return colors;
    for (const QJsonValue &element : doc->array()) {
        // Entries that are not whole numbers are left out: [4278190080,"x",1.5] gives opaque black
        // alone. Repeated colours are kept.
        if (const auto value = integerOf(element))
            colors << QRgb(quint64(*value) & 0xFFFFFFFFu);
    }
    return colors;
}

ReaderPrefs ReaderPrefs::copyWith(const Changes &changes) const
{
    ReaderPrefs copy = *this;
#define READER_PREFS_APPLY(T, name, init)                                                                           \
    if (changes.name)                                                                                                  \
        copy.name = *changes.name;
// Expands to nothing, so the fields that the list passes to its second macro are copied over
// unchanged and cannot be altered here.
#define READER_PREFS_SKIP(T, name, init)
    READER_PREFS_FIELDS(READER_PREFS_APPLY, READER_PREFS_SKIP)
#undef READER_PREFS_APPLY
#undef READER_PREFS_SKIP
    return copy;
}

// Sets all three fields outright: there is no "keep" value, and passing no sync time clears the
// stored one.
ReaderPrefs ReaderPrefs::withCarried(QString volumeKey, QString deviceEngine, OptionalDateTime syncedAt) const
{
    ReaderPrefs copy = *this;
    copy.volumeKeyAction = std::move(volumeKey);
    copy.ttsDeviceEngine = std::move(deviceEngine);
    copy.ttsFilterRulesSyncedAt = std::move(syncedAt);
    return copy;
}

std::optional<CustomReaderTheme> ReaderPrefs::activeCustomTheme() const
{
    // A temporary collection reuses the fallback to the first theme. active() returns a copy, so
    // nothing refers to the temporary afterwards.
    return CustomThemeCollection{customThemes, selectedCustomThemeId}.active();
}

bool ReaderPrefs::twoFingerGesturesOn() const
{
    // Any action text other than "off" counts as on, including one that is not a known action.
    return pinchFontSize || twoFingerTapAction != QLatin1String("off") || twoFingerSwipeAction != QLatin1String("off");
}

double ReaderPrefs::ttsFollowViewportAlignment() const
{
    // Any value but "top" gives the middle of the viewport.
    return ttsFollowAlignment == QLatin1String("top") ? 0.25 : 0.5;
}

QVariantMap ReaderPrefs::toVariantMap() const
{
    QVariantMap map;
// The field's identifier becomes its map key, so renaming a field means that fromVariantMap no
// longer finds values saved under the old name. The same macro is passed twice, so both groups of
// fields are written.
#define READER_PREFS_TO_MAP(T, name, init) map.insert(QStringLiteral(#name), toVariant(name));
    READER_PREFS_FIELDS(READER_PREFS_TO_MAP, READER_PREFS_TO_MAP)
#undef READER_PREFS_TO_MAP
    return map;
}

ReaderPrefs ReaderPrefs::fromVariantMap(const QVariantMap &map)
{
    // Reading starts from the defaults: a field whose key is missing or whose value is refused
    // keeps its default, and unknown keys are ignored.
    ReaderPrefs prefs;
#define READER_PREFS_READ_MAP(T, name, init)                                                                        \
    if (const auto it = map.constFind(QStringLiteral(#name)); it != map.cend())                                      \
        fromMapValue(prefs.name, *it);
    READER_PREFS_FIELDS(READER_PREFS_READ_MAP, READER_PREFS_READ_MAP)
#undef READER_PREFS_READ_MAP
    return prefs;
}

ReaderPrefs ReaderPrefs::withVariantChanges(const QVariantMap &changes, QStringList *rejected) const
{
    ReaderPrefs copy = *this;
    // Each change stands alone, so a refused one does not hold back the rest.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        bool applied = false;
// The flag stays false for an unknown key, for a field of the skipped group and for a value
// fromVariant refuses. All three are reported alike in `rejected`, which may be null when the
// caller does not need the list.
#define READER_PREFS_FROM_MAP(T, name, init)                                                                        \
    if (!applied && it.key() == QLatin1String(#name))                                                                  \
        applied = fromVariant(copy.name, it.value());
#define READER_PREFS_SKIP(T, name, init)
        READER_PREFS_FIELDS(READER_PREFS_FROM_MAP, READER_PREFS_SKIP)
#undef READER_PREFS_FROM_MAP
#undef READER_PREFS_SKIP
        if (!applied && rejected)
            *rejected << it.key();
    }
    return copy;
}

/*
 * Turns dictionary JSON into entries, senses and forms, and holds the text rules for headwords,
 * languages and context sentences. Service answers and stored entries go through the same readers,
 * which refuse a string field of the wrong type but drop unusable list elements. A result also
 * keeps the raw entries array, which is what gets stored, so parsed and raw entries have to
 * describe the same content. Senses that merely point to another word are mined for that base
 * word, giving keys for a further look-up.
 */
#include "features/dictionary/domain/dictionary_model.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace {

// An optional string field: absent or null gives "", another type makes the answer unreadable.
QString optionalString(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        throw DictionaryReadError(std::string("dictionary answer: \"") + key + "\" is not a string");
    return value.toString();
}

// Lenient where optionalString() is strict: a value that is no array gives an empty list, and [" a
// ", 3, ""] gives just "a".
QStringList stringList(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            continue;
        const QString text = element.toString().trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// The reader's return type decides at compile time: one returning an optional can drop an element,
// one returning a plain T has each object appended. An exception from the reader ends the whole
// list.
template <class T, class Read>
QList<T> objectList(const QJsonValue &value, Read read)
{
    QList<T> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        if constexpr (std::is_same_v<std::invoke_result_t<Read, QJsonObject>, std::optional<T>>) {
            if (std::optional<T> item = read(element.toObject()))
                out.append(std::move(*item));
        } else {
            out.append(read(element.toObject()));
        }
    }
    return out;
}

void appendOnce(QStringList &list, const QStringList &items)
{
    for (const QString &item : items) {
        if (!list.contains(item))
            list.append(item);
    }
}

// Goes depth first, so a sense's own targets come before those of its subsenses, and a repeated
// target keeps its first place.
void collectTargets(const DictionarySense &sense, QStringList &out)
{
    appendOnce(out, sense.formOfTargets());
    for (const DictionarySense &sub : sense.subsenses)
        collectTargets(sub, out);
}

// Removes the combining grave and acute marks only. A precomposed "é" is a single character and
// stays.
QString withoutAccents(QString word)
{
    word.remove(QChar(0x0300));
    word.remove(QChar(0x0301));
    return word;
}

} // namespace

std::optional<Pronunciation> Pronunciation::fromJson(const QJsonObject &json)
{
    const QString text = optionalString(json, "text").trimmed();
    optionalString(json, "type"); // read for its type, not kept
    if (text.isEmpty())
        return std::nullopt;
    return Pronunciation{text, stringList(json.value(QStringLiteral("tags")))};
}

std::optional<WordForm> WordForm::fromJson(const QJsonObject &json)
{
    const QString word = optionalString(json, "word").trimmed();
    if (word.isEmpty())
        return std::nullopt;
    return WordForm{word, stringList(json.value(QStringLiteral("tags")))};
}

std::optional<Quote> Quote::fromJson(const QJsonObject &json)
{
    const QString text = optionalString(json, "text").trimmed();
    // Read before the test for empty text, so a reference of the wrong type is refused even in a
    // quote that would be dropped.
    const QString reference = optionalString(json, "reference").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return Quote{text, reference};
}

DictionarySense DictionarySense::fromJson(const QJsonObject &json)
{
    DictionarySense s;
    s.definition = optionalString(json, "definition");
    s.tags = stringList(json.value(QStringLiteral("tags")));
    s.examples = stringList(json.value(QStringLiteral("examples")));
    s.quotes = objectList<Quote>(json.value(QStringLiteral("quotes")), &Quote::fromJson);
    s.synonyms = stringList(json.value(QStringLiteral("synonyms")));
    s.antonyms = stringList(json.value(QStringLiteral("antonyms")));
    // The function reads itself here, so subsenses are followed as deep as the JSON nests them.
    s.subsenses = objectList<DictionarySense>(json.value(QStringLiteral("subsenses")), &DictionarySense::fromJson);
    return s;
}

bool DictionarySense::isFormOf() const
{
    return tags.contains(QStringLiteral("form of")) || tags.contains(QStringLiteral("alt of"));
}

// Finds where the base word stands in the definition, as offsets with the end excluded. "plural of
// cat." has " of " at 6, so the start is 10; the end moves from 14 to 13 to leave out the full
// stop. A definition without " of ", or with nothing left after trimming, gives none.
std::optional<TextSpan> DictionarySense::formOfRange() const
{
    if (!isFormOf())
        return std::nullopt;
    const qsizetype of = definition.indexOf(QStringLiteral(" of "));
    if (of < 0)
        return std::nullopt;
    const int start = int(of + 4);
    static const QRegularExpression stop(QStringLiteral("[:;,]| \\("));
    // The search begins at the base word, so punctuation earlier in the definition does not count.
    // In "plural of cat (animal)" the bracket ends the range right after "cat".
    const QRegularExpressionMatch match = stop.match(definition, start);
    int end = match.hasMatch() ? int(match.capturedStart()) : int(definition.size());
    while (end > start && (definition[end - 1] == u'.' || definition[end - 1] == u' '))
        --end;
    if (start >= end)
        return std::nullopt;
    return TextSpan{start, end};
}

// One definition can name several bases: "alternative form of colour or color" gives "colour" and
// "color", each as a look-up key and without repeats.
QStringList DictionarySense::formOfTargets() const
{
    QStringList out;
    const std::optional<TextSpan> range = formOfRange();
    if (!range)
        return out;
    for (const QString &part : splitFormOfBases(definition.mid(range->start, range->end - range->start))) {
        const QString key = formOfLookupKey(part);
        if (!key.isEmpty() && !out.contains(key))
            out.append(key);
    }
    return out;
}

DictionaryEntry DictionaryEntry::fromJson(const QJsonObject &json)
{
    DictionaryEntry e;
    e.partOfSpeech = optionalString(json, "partOfSpeech");
    e.pronunciations = objectList<Pronunciation>(json.value(QStringLiteral("pronunciations")), &Pronunciation::fromJson);
    e.forms = objectList<WordForm>(json.value(QStringLiteral("forms")), &WordForm::fromJson);
    e.senses = objectList<DictionarySense>(json.value(QStringLiteral("senses")), &DictionarySense::fromJson);
    e.synonyms = stringList(json.value(QStringLiteral("synonyms")));
    e.antonyms = stringList(json.value(QStringLiteral("antonyms")));
    return e;
}

QStringList DictionaryEntry::formOfTargets() const
{
    QStringList out;
    for (const DictionarySense &sense : senses)
        collectTargets(sense, out);
    return out;
}

DictionaryResult DictionaryResult::fromJson(const QJsonObject &json)
{
    DictionaryResult r;
    r.word = optionalString(json, "word");
    const QJsonValue entries = json.value(QStringLiteral("entries"));
    // Kept as received, including fields the model does not read, because toEntriesJson() writes
    // this array and not the parsed entries.
    if (entries.isArray())
        r.rawEntries = entries.toArray();
    r.entries = objectList<DictionaryEntry>(entries, &DictionaryEntry::fromJson);
    // Source and licence are optional extras: a missing or wrongly typed part turns into an empty
    // string here, where a wrongly typed word throws.
    const QJsonObject source = json.value(QStringLiteral("source")).toObject();
    const QJsonValue url = source.value(QStringLiteral("url"));
    r.sourceLabel = dictionarySourceLabel(url.isString() ? url.toString() : QString());
    const QJsonValue license = source.value(QStringLiteral("license")).toObject().value(QStringLiteral("name"));
    r.licenseName = license.isString() ? license.toString() : QString();
    return r;
}

// Reads back what toEntriesJson() stored. Text that is empty, broken or of the wrong shape gives a
// result with the word and no entries instead of an exception. Source and licence are not part of
// the stored text, so they stay empty.
DictionaryResult DictionaryResult::fromEntriesJson(const QString &word, const QString &entriesJson)
{
    DictionaryResult r;
    r.word = word;
    if (entriesJson.isEmpty())
        return r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(entriesJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return r;
    try {
        r.entries = objectList<DictionaryEntry>(doc.array(), &DictionaryEntry::fromJson);
        // Set only once parsing has succeeded, so a read error leaves the raw array empty along
        // with the entries.
        r.rawEntries = doc.array();
    } catch (const DictionaryReadError &) {
        r.entries.clear();
    }
    return r;
}

// Wraps a plain translation as one entry with one sense. The raw array repeats that shape by hand,
// so the definition survives being stored and read again; a change to one side needs the same
// change to the other.
DictionaryResult DictionaryResult::fromTranslation(const QString &word, const QString &translation)
{
    DictionaryResult r;
    r.word = word.trimmed();
    DictionarySense sense;
    sense.definition = translation.trimmed();
    DictionaryEntry entry;
    entry.senses.append(sense);
    r.entries.append(entry);
    r.rawEntries = QJsonArray{QJsonObject{{QStringLiteral("partOfSpeech"), QString()},
                                          {QStringLiteral("senses"), QJsonArray{QJsonObject{{QStringLiteral("definition"), sense.definition}}}}}};
    return r;
}

// Gives at most two bases, in entry order. The word itself is skipped, so an entry calling it a
// form of itself does not lead back to the same look-up.
QStringList DictionaryResult::formOfTargets() const
{
    const QString own = normalizeHeadword(word);
    QStringList out;
    for (const DictionaryEntry &entry : entries) {
        for (const QString &target : entry.formOfTargets()) {
            if (target == own || out.contains(target))
                continue;
            out.append(target);
            if (out.size() == 2)
                return out;
        }
    }
    return out;
}

// Passes over entries without a pronunciation, so the text may come from a later entry than the
// part of speech, which is read from the first one.
QString DictionaryResult::primaryPhonetic() const
{
    for (const DictionaryEntry &entry : entries) {
        if (!entry.pronunciations.isEmpty())
            return entry.pronunciations.first().text;
    }
    return QString();
}

QString DictionaryResult::primaryPartOfSpeech() const
{
    return entries.isEmpty() ? QString() : entries.first().partOfSpeech;
}

QString DictionaryResult::primaryDefinition() const
{
    for (const DictionaryEntry &entry : entries) {
        if (!entry.senses.isEmpty())
            return entry.senses.first().definition;
    }
    return QString();
}

// Changes made only to `entries` do not show up here. Without raw entries the text is "[]".
QString DictionaryResult::toEntriesJson() const
{
    return QString::fromUtf8(QJsonDocument(rawEntries).toJson(QJsonDocument::Compact));
}

// The two ends follow different rules: the front is cut up to the first letter, while the back may
// also end in an apostrophe or hyphen. "1. Dogs'" becomes "dogs'", and "42" becomes empty.
// Characters inside the word stay, with runs of white space reduced to one space.
QString normalizeHeadword(const QString &word)
{
    QString w = word.trimmed().toLower();
    if (w.isEmpty())
        return QString();
    w = w.simplified();
    qsizetype from = 0;
    while (from < w.size() && !w[from].isLetter())
        ++from;
    qsizetype to = w.size();
    const auto kept = [](QChar c) { return c.isLetter() || c == u'\'' || c == QChar(0x2019) || c == u'-'; };
    while (to > from && !kept(w[to - 1]))
        --to;
    return w.mid(from, to - from);
}

// Accents go first, so a base word printed with stress marks gets the same key as its plain
// spelling.
QString formOfLookupKey(const QString &word)
{
    return normalizeHeadword(withoutAccents(word));
}

// The region is cut before the comparisons, or "iw-IL" would miss its case; it becomes "iw" and
// then "he". The four codes compared are withdrawn language codes, replaced by their current ones.
// Other codes pass through, and an empty one stays empty.
QString dictionaryLangOf(const QString &code)
{
    QString c = code.trimmed().toLower();
    const qsizetype cut = c.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0)
        c = c.left(cut);
    if (c == QLatin1String("iw"))
        return QStringLiteral("he");
    if (c == QLatin1String("in"))
        return QStringLiteral("id");
    if (c == QLatin1String("ji"))
        return QStringLiteral("yi");
    if (c == QLatin1String("jw"))
        return QStringLiteral("jv");
    return c;
}

QStringList splitFormOfBases(const QString &text)
{
    // The spaces are part of the pattern, so the "and" inside "sand" does not split a word.
    static const QRegularExpression joiner(QStringLiteral(" (?:and|or) "));
    QStringList out;
    for (const QString &part : text.split(joiner)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Offsets count UTF-16 units and the end is excluded; an empty or out-of-range selection gives "".
// For "slept" (12 to 17) in "He ran. She slept. End", the search back stops after the first full
// stop and the one forward takes in the second, giving "She slept." once trimmed.
QString contextSentenceAround(const QString &text, int start, int end)
{
    if (text.isEmpty() || start < 0 || end > text.size() || start >= end)
        return QString();
    static const QString kEnds = QString::fromUtf16(u".!?\n\u3002\uFF01\uFF1F");
    int from = start;
    while (from > 0 && !kEnds.contains(text[from - 1]))
        --from;
    int to = end;
    while (to < text.size() && !kEnds.contains(text[to]))
        ++to;
    if (to < text.size())
        ++to; // the terminator belongs to the sentence
    const QString sentence = text.mid(from, to - from).trimmed();
    if (sentence.size() <= 300)
        return sentence;
    // A sentence over 300 characters is replaced by a window counted from the selection: a word at
    // 500 to 505 gives 380 to 625. The window ignores sentence ends and may cut through a word.
    const int a = std::max(0, start - 120);
    const int b = std::min(int(text.size()), end + 120);
    return text.mid(a, b - a).trimmed();
}

// Makes a short name from the host alone. Labels "www", "example", "org" give "Example", a host of
// one label is returned as it is, and an address that is invalid or has no host gives "".
QString dictionarySourceLabel(const QString &address)
{
    if (address.isEmpty())
        return QString();
    const QUrl url(address, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host() : QString();
    if (host.contains(QLatin1String("wiktionary")))
        return QStringLiteral("Wiktionary");
    if (host.isEmpty())
        return QString();
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2)
        return host;
    const QString label = labels.at(labels.size() - 2);
    if (label.isEmpty())
        return host;
    return label.left(1).toUpper() + label.mid(1);
}

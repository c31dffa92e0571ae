/*
 * Converts the voice catalogue between JSON and typed values and decides which languages a voice
 * speaks. Parsing goes from the catalogue down to each voice and its optional dictionary, through
 * small field readers that throw on a missing or mistyped value. Errors in the catalogue's own
 * fields reach the caller, while a voice that throws is dropped. Engines and qualities are tied to
 * their JSON names by position in two lists, which serve both directions. The language rules are
 * free functions, so catalogue voices and installed voices follow the same ones.
 */
#include "features/tts/data/models/tts_catalog.h"

#include "features/tts/domain/tts_language.h"

#include <QJsonArray>
#include <cmath>

namespace {

// Being noreturn, it lets the readers below use the value right after a failed check, without an
// else branch.
[[noreturn]] void fieldError(const QString &key)
{
    throw std::runtime_error(("missing or mistyped field: " + key).toStdString());
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (!v.isString())
        fieldError(key);
    return v.toString();
}

// Only an absent key gives the fallback. A key that is present with null or a number throws, so a
// mistyped value is not mistaken for a missing one.
QString optionalText(const QJsonObject &json, const QString &key, const QString &fallback = {})
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        fieldError(key);
    return v.toString();
}

// The number is read as a double and cut towards zero: 12.9 becomes 12 and -1.5 becomes -1.
qint64 requiredInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        fieldError(key);
    return qint64(std::trunc(v.toDouble()));
}

// As with optionalText, a key that is present with null throws instead of giving the fallback.
qint64 optionalInt(const QJsonObject &json, const QString &key, qint64 fallback = 0)
{
    return json.value(key).isUndefined() ? fallback : requiredInt(json, key);
}

// A list of language texts: not an array counts as absent, non-text elements are ignored.
std::optional<QStringList> languageList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList tags;
    for (const QJsonValue &element : value.toArray())
        if (element.isString())
            tags.append(element.toString());
    return ttsNormaliseLanguages(tags);
}

// True for either kind of separator and for two dots anywhere, so "a..b" is refused as well. A
// text that passes stays a single name when it is joined to a folder.
bool leavesFolder(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String(".."));
}

// The position in the list is the enumerator's value, so a new engine must take the same place
// here and in the enumeration. Installed rows store these names too: changing a spelling would
// make existing rows fail to parse.
const QStringList &engineNames()
{
    static const QStringList names = {"piper", "kokoro", "matcha", "vits", "supertonic"};
    return names;
}

// Bound to the order of the quality enumerators in the same way.
const QStringList &qualityNames()
{
    static const QStringList names = {"good", "high", "premium"};
    return names;
}

} // namespace

// The base class is initialised first, so the full text is put together before the three parts are
// moved into the members. An unknown engine "foo" reads "Unknown TTS model engine (engine): foo".
TtsArgumentError::TtsArgumentError(QString n, QString m, QString v)
    : std::invalid_argument((m + QStringLiteral(" (") + n + QStringLiteral("): ") + v).toStdString()), name(std::move(n)),
      message(std::move(m)), value(std::move(v))
{
}

namespace {
// An enumeration value by its exact name; the argument error names the field when nothing matches.
template <class E>
std::optional<E> tryParseName(const QStringList &names, const QString &text)
{
    // The match is case-sensitive: "matcha" is at index 2 and becomes the enumerator with value 2,
    // while "Matcha" gives nullopt.
    const qsizetype i = names.indexOf(text);
    return i < 0 ? std::nullopt : std::optional<E>(E(i));
}
template <class E>
E parseName(const QStringList &names, const QString &text, const char *field, const char *message)
{
    if (const std::optional<E> value = tryParseName<E>(names, text))
        return *value;
    throw TtsArgumentError(QString::fromLatin1(field), QString::fromLatin1(message), text);
}
} // namespace

std::optional<TtsModelEngine> ttsModelEngineTryParse(const QString &text)
{
    return tryParseName<TtsModelEngine>(engineNames(), text);
}

TtsModelEngine ttsModelEngineParse(const QString &text)
{
    return parseName<TtsModelEngine>(engineNames(), text, "engine", "Unknown TTS model engine");
}

// The value must be a declared enumerator, since it is used as an index into the list without a
// check.
QString ttsModelEngineName(TtsModelEngine engine)
{
    return engineNames().at(int(engine));
}

std::optional<TtsModelQuality> ttsModelQualityTryParse(const QString &text)
{
    return tryParseName<TtsModelQuality>(qualityNames(), text);
}

TtsModelQuality ttsModelQualityParse(const QString &text)
{
    return parseName<TtsModelQuality>(qualityNames(), text, "quality", "Unknown TTS model quality");
}

QString ttsModelQualityName(TtsModelQuality quality)
{
    return qualityNames().at(int(quality));
}

const QStringList &supertonicLanguageCodes()
{
    static const QStringList codes = {"en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et",
                                      "fi", "fr", "hi", "hr", "hu", "id", "it", "lt", "lv", "nl", "pl",
                                      "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi"};
    return codes;
}

// Gives nullopt when the value is no object, when lang or url is empty, or when lang could not
// serve as a single folder name; the voice is then kept without a dictionary. Checksum and size
// may be absent. A mistyped field throws instead, which rejects the voice as a whole.
std::optional<EspeakDict> EspeakDict::tryFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    EspeakDict dict;
    dict.lang = optionalText(json, QStringLiteral("lang"));
    dict.url = optionalText(json, QStringLiteral("url"));
    dict.checksumSha256 = optionalText(json, QStringLiteral("checksum_sha256"));
    dict.sizeKb = optionalInt(json, QStringLiteral("size_kb"));
    if (dict.lang.isEmpty() || dict.url.isEmpty() || leavesFolder(dict.lang))
        return std::nullopt;
    return dict;
}

QJsonObject EspeakDict::toJson() const
{
    return {{"lang", lang}, {"url", url}, {"checksum_sha256", checksumSha256}, {"size_kb", sizeKb}};
}

// Throws on the first field that does not fit, so a returned model has all its required fields.
CatalogModel CatalogModel::fromJson(const QJsonObject &json)
{
    CatalogModel m;
    m.id = requiredText(json, QStringLiteral("id"));
    if (m.id.isEmpty() || leavesFolder(m.id))
        throw std::runtime_error("unusable model id");
    m.name = requiredText(json, QStringLiteral("name"));
    m.description = optionalText(json, QStringLiteral("description"));
    m.engine = ttsModelEngineParse(requiredText(json, QStringLiteral("engine")));
    m.language = requiredText(json, QStringLiteral("language"));
    m.gender = optionalText(json, QStringLiteral("gender"), QStringLiteral("neutral"));
    m.quality = ttsModelQualityParse(requiredText(json, QStringLiteral("quality")));
    m.sizeMb = requiredInt(json, QStringLiteral("size_mb"));
    m.url = requiredText(json, QStringLiteral("url"));
    m.checksumSha256 = requiredText(json, QStringLiteral("checksum_sha256"));
    m.sampleUrl = optionalText(json, QStringLiteral("sample_url"));
    // An absent key means false, but a present value must be a real boolean: "true" as text or 1
    // throws.
    const QJsonValue espeak = json.value(QStringLiteral("requires_espeak_data"));
    if (!espeak.isUndefined() && !espeak.isBool())
        fieldError(QStringLiteral("requires_espeak_data"));
    m.requiresEspeakData = espeak.toBool(false);
    m.minRamMb = optionalInt(json, QStringLiteral("min_ram_mb"));
    // The key's presence decides, so a voice_id of null throws rather than counting as absent.
    if (json.contains(QStringLiteral("voice_id")))
        m.voiceId = requiredText(json, QStringLiteral("voice_id"));
    // These two lists are read more leniently than the other fields: a value that is no array
    // counts as absent and does not cost the voice its place.
    m.explicitLanguages = languageList(json.value(QStringLiteral("languages")));
    m.recommendedFor = languageList(json.value(QStringLiteral("recommended_for"))).value_or(QStringList());
    m.espeakDict = EspeakDict::tryFromJson(json.value(QStringLiteral("espeak_dict")));
    return m;
}

// The languages are written as resolved, so a voice that listed none has an explicit list once it
// is read back. The voice id, recommendations and dictionary are left out when there are none.
QJsonObject CatalogModel::toJson() const
{
    QJsonObject json{{"id", id},
                     {"name", name},
                     {"description", description},
                     {"engine", ttsModelEngineName(engine)},
                     {"language", language},
                     {"gender", gender},
                     {"quality", ttsModelQualityName(quality)},
                     {"size_mb", sizeMb},
                     {"url", url},
                     {"checksum_sha256", checksumSha256},
                     {"sample_url", sampleUrl},
                     {"requires_espeak_data", requiresEspeakData},
                     {"min_ram_mb", minRamMb},
                     {"languages", QJsonArray::fromStringList(languages())}};
    if (voiceId)
        json.insert(QStringLiteral("voice_id"), *voiceId);
    if (!recommendedFor.isEmpty())
        json.insert(QStringLiteral("recommended_for"), QJsonArray::fromStringList(recommendedFor));
    if (espeakDict)
        json.insert(QStringLiteral("espeak_dict"), espeakDict->toJson());
    return json;
}

// A list that is not empty wins; next comes the fixed set for supertonic, and last the primary
// part of the voice's own language. A piper voice for "en-US" without a list thus speaks "en". An
// empty list counts as none.
QStringList ttsVoiceLanguages(const std::optional<QStringList> &listed, TtsModelEngine engine, const QString &language)
{
    if (listed && !listed->isEmpty())
        return *listed;
    if (engine == TtsModelEngine::supertonic)
        return supertonicLanguageCodes();
    const QString primary = ttsPrimarySubtag(language);
    return primary.isEmpty() ? QStringList() : QStringList{primary};
}

// Regions are ignored: the tag "pt-BR" is looked up as "pt", so the list has to hold primary
// codes. A tag without a primary part matches no voice.
bool ttsVoiceSpeaks(const QStringList &languages, const QString &tag)
{
    const QString primary = ttsPrimarySubtag(tag);
    return !primary.isEmpty() && languages.contains(primary);
}

QStringList CatalogModel::languages() const
{
    return ttsVoiceLanguages(explicitLanguages, engine, language);
}

bool CatalogModel::speaks(const QString &tag) const
{
    return ttsVoiceSpeaks(languages(), tag);
}

// A bad version, date or models value fails the entire catalogue. Within the array, elements that
// are no objects are passed over and a voice that throws, for instance over an unknown engine, is
// left out.
TtsCatalog TtsCatalog::fromJson(const QJsonObject &json)
{
    TtsCatalog catalog;
    catalog.version = int(requiredInt(json, QStringLiteral("version")));
    catalog.updatedAt = QDateTime::fromString(requiredText(json, QStringLiteral("updated_at")), Qt::ISODateWithMs);
    if (!catalog.updatedAt.isValid())
        fieldError(QStringLiteral("updated_at"));
    catalog.minAppVersion = optionalText(json, QStringLiteral("min_app_version"), QStringLiteral("0.0.0"));
    const QJsonValue models = json.value(QStringLiteral("models"));
    if (!models.isArray())
        fieldError(QStringLiteral("models"));
    for (const QJsonValue &element : models.toArray()) {
        if (!element.isObject())
            continue;
        try {
            catalog.models.append(CatalogModel::fromJson(element.toObject()));
        } catch (const std::exception &) {
            // One unusable voice never hides the others.
        }
    }
    return catalog;
}

QJsonObject TtsCatalog::toJson() const
{
    QJsonArray list;
    for (const CatalogModel &model : models)
        list.append(model.toJson());
    // The time is converted to UTC first, so the text does not depend on the time zone that
    // updatedAt carries.
    return {{"version", version},
            {"updated_at", updatedAt.toUTC().toString(Qt::ISODateWithMs)},
            {"min_app_version", minAppVersion},
            {"models", list}};
}

// QJsonObject keeps its keys sorted by name, so the intended order has to be listed separately.
// One flat list covers the catalogue, its voices and their dictionaries: "lang" stands before
// "url" and "size_kb" after "checksum_sha256", which fits the dictionary's order without
// disturbing the voice's.
const QStringList &TtsCatalog::jsonKeyOrder()
{
    static const QStringList order = {"version", "updated_at", "min_app_version", "models", "id", "name", "description",
                                      "engine", "language", "gender", "quality", "size_mb", "lang", "url",
                                      "checksum_sha256", "size_kb", "sample_url", "requires_espeak_data", "min_ram_mb",
                                      "languages", "voice_id", "recommended_for", "espeak_dict"};
    return order;
}

/*
 * Converts an imported font family to and from the JSON object kept in its meta.json. Reading is
 * strict about the texts that identify the family and its files, and lenient about the rest.
 * Scripts are stored by name through one table shared by both directions.
 */
#include "core/storage/custom_font.h"

#include <QJsonArray>
#include <array>
#include <stdexcept>

namespace {

// Indexed by the value of FontScript, so both lists must keep the same order and length. The names
// are also what is stored: changing one makes fromJson drop that script from fonts saved earlier.
constexpr std::array<const char *, 11> kScriptNames = {"latin", "vietnamese", "greek", "cyrillic", "arabic", "hebrew",
                                                       "thai",  "devanagari", "cjk",   "kana",     "hangul"};

// An empty text passes; a missing key or a value of another type, such as the number 7, throws.
QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        throw std::invalid_argument(std::string("meta.json: \"") + key + "\" is missing or not a text");
    return value.toString();
}

} // namespace

QString fontScriptName(FontScript script)
{
    // The index is not range-checked, so `script` must be one of the enumerators.
    return QLatin1String(kScriptNames[size_t(script)]);
}

QJsonObject CustomFont::toJson() const
{
    QJsonArray faceList;
    for (const CustomFontFace &face : faces)
        faceList.append(QJsonObject{{"file", face.file},
                                    {"weight", face.weight},
                                    {"italic", face.italic},
                                    {"variable", face.variable},
                                    {"bytes", face.bytes}});
    QJsonArray scriptList;
    for (FontScript script : scripts)
        scriptList.append(fontScriptName(script));
    return QJsonObject{{"id", id},
                       {"family", family},
                       {"displayName", displayName},
                       {"addedAt", addedAt.toUTC().toString(Qt::ISODateWithMs)},
                       {"faces", faceList},
                       {"scripts", scriptList}};
}

CustomFont CustomFont::fromJson(const QJsonObject &json)
{
    CustomFont font;
    font.id = requiredText(json, "id");
    font.family = requiredText(json, "family");
    const QJsonValue display = json.value(QLatin1String("displayName"));
    // Trimming only decides whether the name is blank; a name that is kept retains its outer
    // spaces.
    font.displayName = display.isString() && !display.toString().trimmed().isEmpty() ? display.toString() : font.family;
    const QDateTime added = QDateTime::fromString(json.value(QLatin1String("addedAt")).toString(), Qt::ISODateWithMs);
    // Both branches give local time, and toJson turns it back to UTC, so the stored instant
    // survives the round trip.
    font.addedAt = added.isValid() ? added.toLocalTime() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    // A missing "faces", or one that is not an array, reads as an empty array and gives a font
    // without faces.
    for (const QJsonValue &value : json.value(QLatin1String("faces")).toArray()) {
        if (!value.isObject())
            throw std::invalid_argument("meta.json: a face is not an object");
        const QJsonObject face = value.toObject();
        // The default also applies to a value of the wrong type: a weight stored as the text "700"
        // reads as 400.
        font.faces.append(CustomFontFace{requiredText(face, "file"), int(face.value(QLatin1String("weight")).toDouble(400)),
                                         face.value(QLatin1String("italic")).toBool(false),
                                         face.value(QLatin1String("variable")).toBool(false),
                                         qint64(face.value(QLatin1String("bytes")).toDouble(0))});
    }
    const QJsonArray names = json.value(QLatin1String("scripts")).toArray();
    // Walking the table instead of the stored array gives the enumeration's order without
    // duplicates: ["cjk", "latin", "cjk"] becomes Latin, Cjk.
    for (size_t i = 0; i < kScriptNames.size(); ++i) {
        if (names.contains(QJsonValue(QLatin1String(kScriptNames[i]))))
            font.scripts.append(FontScript(i));
    }
    return font;
}

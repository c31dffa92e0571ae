#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// The writing systems a font covers, in their fixed order; stored by name.
enum class FontScript { Latin, Vietnamese, Greek, Cyrillic, Arabic, Hebrew, Thai, Devanagari, Cjk, Kana, Hangul };

// One font file of an imported family.
struct CustomFontFace {
    QString file; // the file's name inside the family's directory
    int weight = 400;
    bool italic = false;
    bool variable = false;
    qint64 bytes = 0;

    bool operator==(const CustomFontFace &) const = default;
};

// One imported font family, stored as its directory's meta.json.
struct CustomFont {
    QString id; // also the name of the family's directory
    QString family;
    QString displayName;
    QDateTime addedAt;
    QList<CustomFontFace> faces;
    QList<FontScript> scripts; // a set, kept in the enumeration's order

    bool operator==(const CustomFont &) const = default;

    // Keys in the order "id", "family", "displayName", "addedAt" (UTC ISO-8601), "faces", "scripts".
    QJsonObject toJson() const;
    // "id" and "family" are required texts, each face must be an object with a text "file"; anything else
    // missing takes its default (blank "displayName": the family; missing or unparseable "addedAt": the epoch;
    // weight 400; flags false; bytes 0); unknown script names are dropped. Throws std::invalid_argument.
    static CustomFont fromJson(const QJsonObject &json);
};

QString fontScriptName(FontScript script);

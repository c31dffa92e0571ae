#pragma once

#include <QString>
#include <optional>

// A guess at the language of a text without any model: distinctive scripts first, then Vietnamese letters,
// then very common function words of ten languages written in Latin script.
struct DetectedLanguage {
    QString code; // a bare language code ("ja", "en", "uk", ...)
    double score = 0;
    QString toString() const { return code + QLatin1Char('(') + QString::number(score, 'f', 2) + QLatin1Char(')'); }
    bool operator==(const DetectedLanguage &) const = default;
};

// None for a text under 24 code units (trimmed) or one that shows no language clearly. Only the first 2,000
// code units are looked at.
std::optional<DetectedLanguage> detectTextLanguage(const QString &text);

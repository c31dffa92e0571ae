#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// A voice of the operating system's synthesiser, as the voice picker lists it. Its key is the name, "|" and
// the locale (the form the speech settings store).
struct DeviceVoice {
    QString name;
    QString locale;
    std::optional<QString> gender;
    std::optional<QString> quality;

    static DeviceVoice fromMap(const QVariantMap &map);
    QString key() const { return name + QLatin1Char('|') + locale; }
    // The locale before the first "-" or "_", lower-cased and trimmed.
    QString languageCode() const;
    // The first later part of exactly two characters, upper-cased; "" when there is none.
    QString regionCode() const;
    // The voice name made readable for the voice's language.
    QString displayName() const;
    // "male" or "female" from the field, else from the name; none when neither says.
    std::optional<QString> resolvedGender() const;
    bool isEnhanced() const;
    bool isNetwork() const;
    // One voice is its name and locale; the gender and quality a listing reports do not make another one.
    bool operator==(const DeviceVoice &other) const { return name == other.name && locale == other.locale; }
};

// A platform voice name made readable: a voice identifier's own part ("en-us-x-iol-network" gives "IOL",
// "com.apple.voice.premium.en-GB.Narrator" "Narrator"), a bare locale as its language and region ("English (US)");
// any other name ("Microsoft Aria Online (Natural)") stays as it is, trimmed.
QString prettifyVoiceName(const QString &name, const QString &languageCode);
// One sample sentence in a language (English when there is none for it).
QString ttsPreviewText(const QString &languageCode);

namespace SystemVoiceRules {

// By native language name, then region, then display name (lower-cased, plain code-unit comparisons).
void sortVoices(QList<DeviceVoice> &voices);
// Every language of the voices: the chosen voice's, the app's chosen one, the effective app language first
// (those that some voice has, without repeats), then the rest by native name.
QStringList orderedLanguages(const QList<DeviceVoice> &voices, const QString &chosenLocale, const QString &appLanguage,
                             const QString &effectiveLanguage);
// The voices passing a language filter ("" for all) and a search (display name, raw name, locale, language name).
QList<DeviceVoice> filtered(const QList<DeviceVoice> &voices, const QString &query, const QString &languageFilter);
// The gender badge: the user's tag ("m", "f", "u" none) before the voice's own.
std::optional<QString> genderBadge(const DeviceVoice &voice, const QHash<QString, QString> &tags);
// The preview synthesiser's rate (0.5 normal) for a speech speed.
double previewRate(double speed);
// The chosen system voice as the speech settings show it: its flag and a space (when there is one), the
// readable name, " · " and the language's own name; "System default" for no voice or a key without "|".
QString voiceLine(const QString &voiceKey);

} // namespace SystemVoiceRules

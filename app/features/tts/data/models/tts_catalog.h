#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

enum class TtsModelEngine { piper, kokoro, matcha, vits, supertonic };
enum class TtsModelQuality { good, high, premium };

// A value of the wrong kind for a named field: "engine", "Unknown TTS model engine", the text.
class TtsArgumentError : public std::invalid_argument
{
public:
    TtsArgumentError(QString name, QString message, QString value);
    QString name, message, value;
};

TtsModelEngine ttsModelEngineParse(const QString &text);
std::optional<TtsModelEngine> ttsModelEngineTryParse(const QString &text);
QString ttsModelEngineName(TtsModelEngine engine);
TtsModelQuality ttsModelQualityParse(const QString &text);
std::optional<TtsModelQuality> ttsModelQualityTryParse(const QString &text);
QString ttsModelQualityName(TtsModelQuality quality);
// The 31 languages of a Supertonic voice that lists none, in their fixed order.
const QStringList &supertonicLanguageCodes();
// A voice's languages: its own list when it has a non-empty one, else Supertonic's 31, else its tag's language.
QStringList ttsVoiceLanguages(const std::optional<QStringList> &listed, TtsModelEngine engine, const QString &language);
// The tag's language is one of `languages` (an empty tag never is).
bool ttsVoiceSpeaks(const QStringList &languages, const QString &tag);

// An extra espeak-ng dictionary a voice needs.
struct EspeakDict {
    QString lang; // the installed file is lang + "_dict"
    QString url;
    QString checksumSha256; // "" means no check
    qint64 sizeKb = 0;
    // None for a value that is not an object, or without a usable lang or url; throws for a present field
    // of the wrong JSON type.
    static std::optional<EspeakDict> tryFromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const EspeakDict &) const = default;
};

// One downloadable voice model of the catalogue.
struct CatalogModel {
    QString id;
    QString name;
    QString description;
    TtsModelEngine engine = TtsModelEngine::piper;
    QString language;
    QString gender = QStringLiteral("neutral");
    TtsModelQuality quality = TtsModelQuality::good;
    qint64 sizeMb = 0;
    QString url;
    QString checksumSha256;
    QString sampleUrl;
    bool requiresEspeakData = false;
    qint64 minRamMb = 0;
    std::optional<QString> voiceId;
    std::optional<QStringList> explicitLanguages;
    QStringList recommendedFor;
    std::optional<EspeakDict> espeakDict;

    // Throws for a missing or mistyped field, an unknown engine or quality, or an id that could leave its folder.
    static CatalogModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QStringList languages() const;
    bool isMultilingual() const { return languages().size() >= 2; }
    bool speaks(const QString &tag) const;
    bool operator==(const CatalogModel &) const = default;
};

struct TtsCatalog {
    int version = 0;
    QDateTime updatedAt;
    QString minAppVersion = QStringLiteral("0.0.0");
    QList<CatalogModel> models; // unusable model objects are left out
    // Throws for a missing or mistyped required field of the document.
    static TtsCatalog fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The members in the order the document is written (toolkit objects keep theirs sorted): the catalogue's,
    // a voice's, then its dictionary's, which share no key out of turn.
    static const QStringList &jsonKeyOrder();
    bool operator==(const TtsCatalog &) const = default;
};

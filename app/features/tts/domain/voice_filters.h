#pragma once

#include "features/tts/data/models/installed_model.h"
#include "features/tts/data/models/tts_catalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The language's own name for itself ("de" gives Deutsch); a code outside the table comes back upper-cased.
QString ttsLanguageDisplayName(const QString &code);
// The flag of a region (or of the language's usual country when none is given); empty when there is none:
// never made from the language code itself.
QString ttsFlagEmoji(const QString &language, const QString &region);

// What the voice screens show of the catalogue: families (the tabs), the gender filter, headed sections and
// the one voice recommended for a language.
enum class VoiceFamily { natural, light, multilingual };
VoiceFamily voiceFamilyOf(const CatalogModel &model);

enum class VoiceGenderFilter { all, female, male };
bool voiceGenderMatches(VoiceGenderFilter filter, const CatalogModel &model);

enum class VoiceSectionKind { topPicks, locale, bestQuality, singles, varietyPack, gender };

struct VoiceSection {
    VoiceSectionKind kind = VoiceSectionKind::topPicks;
    QList<CatalogModel> models;
    std::optional<QString> locale;
    std::optional<QString> gender;
    std::optional<qint64> packSizeMb;
    bool operator==(const VoiceSection &) const = default;
};

// The family's voices among `voices` (already filtered), grouped and ordered for its tab.
QList<VoiceSection> voiceSectionsFor(VoiceFamily family, const QList<CatalogModel> &voices);
std::optional<CatalogModel> recommendedVoiceFor(const QString &languageTag, const QList<CatalogModel> &voices);
// The catalogue's languages: the interface language first when spoken, then by display name.
QStringList catalogLanguages(const QList<CatalogModel> &catalog, const QString &interfaceLanguage);
int voiceCountFor(const QList<CatalogModel> &catalog, const QString &code);
// A voice a character can be given: not Matcha or VITS, with a speaker id and an archive checksum.
bool isCastableVoice(const CatalogModel &model);
// Per archive checksum, how many castable voices speak the language (all castable voices without one).
QHash<QString, int> characterVoiceCounts(const QList<CatalogModel> &models, const std::optional<QString> &language);
// "0 MB", "4.5 MB", "57 MB", "134 MB": one decimal below 10 MB, none from there.
QString formatVoiceMb(qint64 bytes);
// Disk taken by installed voices, counting an archive shared by several voices once.
qint64 uniqueInstalledBytes(const QList<InstalledModel> &installed);
// The tab (0 natural, 1 light, 2 multilingual) the voice screen opens on: the focused voice's ("recommend-amy"
// names piper-en_US-amy-medium), else the active voice's, else the recommended voice's for the language, else
// the first family some filtered voice belongs to.
int initialVoiceTab(const std::optional<QString> &focusId, const std::optional<QString> &activeId,
                    const std::optional<QString> &language, const QList<CatalogModel> &catalog,
                    const QList<CatalogModel> &languageFiltered);
// "🇺🇸 ENGLISH · US" for en-US; the name alone without a flag.
QString voiceLocaleLabel(const QString &locale);

// How well a voice is expected to run here: by its engine until its cost is measured (seconds of synthesis
// per second of speech), then by that cost (below 0.5 fine, below 0.8 heavy, else too slow).
enum class VoiceDeviceClass { any, midRange, flagship, measuredOk, measuredHeavy, measuredTooSlow };
VoiceDeviceClass voiceDeviceClassFor(TtsModelEngine engine, std::optional<double> measuredCost);
// Whether the row warns about it (a chip next to the name).
bool voiceDeviceClassWarns(VoiceDeviceClass deviceClass);
// The catalogue id a focus names: "recommend-amy" stands for piper-en_US-amy-medium.
QString focusedVoiceId(const QString &focusId);
// The row's highlight: the focused voice ("recommend-amy" names piper-en_US-amy-medium).
bool voiceRowHighlighted(const std::optional<QString> &highlightId, const QString &voiceId);

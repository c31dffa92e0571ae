#pragma once

#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/domain/multi_voice/auto_cast.h"
#include "features/tts/domain/voice_plan.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// ---- Voice packs: one downloadable file holding several speakers ----

struct MultiVoicePack {
    QList<CatalogModel> models; // sharing one checksum, in catalogue order; at least two
    QSet<QString> installedIds;

    int voiceCount() const { return int(models.size()); }
    bool onDisk() const { return !installedIds.isEmpty(); }
    const CatalogModel &first() const { return models.first(); }
    // The installed model to use, else the first.
    const CatalogModel &entry() const;
};

// Packs of castable models that speak the language, the loaded file left out; on disk first, then recommended
// for the language, then larger.
QList<MultiVoicePack> multiVoicePacksFor(const QList<CatalogModel> &models, const QString &language,
                                         const QString &excludedChecksum, const QSet<QString> &installedIds);
// "Kokoro", "Supertonic", or the first three names ("…" after them when there are more).
QString multiVoicePackTitle(const MultiVoicePack &pack);

// ---- Filtering voice lists ----

struct VoiceFilter {
    QString query;
    std::optional<QString> gender;
    std::optional<QString> region;
    bool isEmpty() const { return query.trimmed().isEmpty() && !gender && !region; }
    bool operator==(const VoiceFilter &) const = default;
};

// The region code of the locale after the voice id's last "|" (empty for an offline speaker).
QString castVoiceRegion(const QString &voiceId);
// Voices matching the filter in their order; kept ids pass every test; the empty filter gives the input.
QList<CastableVoice> filterVoices(const QList<CastableVoice> &voices, const VoiceFilter &filter,
                                  const std::function<QString(const CastableVoice &)> &genderOf,
                                  const QSet<QString> &keptIds,
                                  const std::function<QString(const CastableVoice &)> &labelOf);

// ---- Voice factors ----

// "1.00×"
QString formatVoiceMultiplier(double value);
// To two decimals, halves away from zero.
double roundVoiceFactor(double value);
// 1.0 within 0.025 of it, else rounded.
double snapVoiceFactor(double value);

// ---- Sample lines and portraits ----

// A quote of 12 to 240 characters closest to 90: the character's own, else another character's; never the
// narrator's.
std::optional<QString> sampleLineFor(const ChapterVoicePlan &plan, const QStringList &paragraphs,
                                     const QString &characterId);

// A stored portrait name that is one plain file name (no separator, not "." or ".."); anything else counts as
// no portrait and is never opened or deleted.
std::optional<QString> safePortraitName(const std::optional<QString> &stored);
// The file:// address of a stored portrait in the portrait folder; empty for an unsafe name or without a folder.
QUrl portraitFileUrl(const std::optional<QString> &stored);

// The portrait the cover should show for the speaker: a character's own (maybe none); for the narrator the one
// shown while still inside a paragraph with dialogue, else none.
std::optional<QString> portraitTarget(const std::optional<QString> &shown, bool inDialogue,
                                      const std::optional<QString> &speakerPortrait,
                                      const std::optional<QString> &speakerId);

// Keeps each portrait on the cover for a while: the owner restarts its timer whenever request or release
// answers true and calls release when it fires; requests meanwhile collapse into the latest.
class PortraitHold
{
public:
    bool request(const std::optional<QString> &portrait);
    bool release();
    const std::optional<QString> &shown() const { return m_shown; }
    bool holding() const { return m_holding; }

private:
    std::optional<QString> m_shown;
    bool m_holding = false;
    std::optional<QString> m_pending;
    bool m_hasPending = false;
};

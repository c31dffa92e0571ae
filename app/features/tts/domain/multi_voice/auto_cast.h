#pragma once

#include "features/tts/data/models/installed_model.h"
#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/domain/tts_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One voice a character may be given: an offline model's speaker (id: the catalogue's voice id) or a system
// voice (id: "name|locale").
struct CastableVoice {
    QString id;
    QString gender = QStringLiteral("u");
    TtsVoiceOverride override;
    QString name;
    bool operator==(const CastableVoice &) const = default;
    QString toString() const { return QStringLiteral("CastableVoice(") + id + QStringLiteral(", ") + gender + u')'; }
};

// The voices the engine in use can lend to characters. `offline` decides which cast column holds a voice id:
// voice_id for an offline model, device_voice for system voices.
struct VoicePool {
    QList<CastableVoice> voices;
    std::optional<QString> narratorId;
    bool offline = false;
    const CastableVoice *find(const QString &id) const;
    // No voice other than the narrator's (an empty pool too).
    bool narratorOnly() const;
};

struct CastSlot {
    QString id;
    QString gender = QStringLiteral("u");
    qint64 lines = 0;
    std::optional<QString> voiceId;
    double pitch = 1.0;
    bool locked = false;
};

struct CastChoice {
    QString voiceId;
    double pitch = 1.0;
    bool changed = false;
    bool operator==(const CastChoice &) const = default;
    QString toString() const;
};

// Keeps voices that still fit, then gives the talkative characters the first pick among the least-used voices
// of their gender, varying the pitch on a shared voice.
QHash<QString, CastChoice> autoCast(const QList<CastSlot> &castSlots, const std::optional<QString> &narratorId,
                                    const QList<CastableVoice> &voices);
std::optional<CastableVoice> unknownSpeakerVoice(const QHash<QString, CastChoice> &choices,
                                                 const std::optional<QString> &narratorId,
                                                 const QList<CastableVoice> &voices);
QString normaliseGender(const std::optional<QString> &gender);
// The user's tag for "name|locale" first, else the voice's own gender field or "female"/"male" in its name.
QString systemVoiceGender(const QVariantMap &voice, const QHash<QString, QString> &tags);
QList<CastableVoice> kokoroCastableVoices(const QStringList &voiceIds, const std::optional<QString> &ownVoiceId);
QString castVoiceDisplayName(const QString &key);

// Rate and pitch coloured by an emotion; the same voice when neither factor changes.
TtsVoiceOverride withEmotion(const TtsVoiceOverride &voice, const std::optional<QString> &emotion);

// ---- Building pools (the engine's facts passed in) ----

// The system voices of the speech language: network voices only when fewer than two others remain, no novelty
// voices, premium before enhanced before the rest, then by name.
VoicePool systemVoicePool(const QList<QVariantMap> &voices, const QString &language,
                          const QHash<QString, QString> &tags, const std::optional<QString> &currentVoice);
// An offline model's speakers: Kokoro's from its speaker order, none for a one-voice Matcha model, else the
// catalogue's entries of the same file (same language except for Supertonic) that the engine can map. The model's
// own voice is always in the pool.
VoicePool offlineVoicePool(const InstalledModel &model, const std::optional<QStringList> &kokoroOrder,
                           const QList<CatalogModel> &catalogue,
                           const std::function<std::optional<int>(const QString &voiceId)> &speakerIndexFor);

#pragma once

#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/domain/tts_service.h"

#include <QObject>
#include <optional>

class PreferenceStore;

// How many seconds of computation each offline voice needs per second of speech on this computer, as last
// measured, in the preference store: "tts.voice_cost.<engine>.<model id>", the ids of each engine kind under
// "tts.voice_cost.index.<engine>", and the Supertonic cost at the saver quality. Uninstalling a voice leaves its
// cost behind. Store errors reach the caller.
class VoicePerfStore
{
public:
    explicit VoicePerfStore(PreferenceStore &store) : m_store(store) {}

    // A cost that is not above 0 (or not a number) is ignored.
    void recordCost(TtsModelEngine engine, const QString &modelId, double cost);
    void recordSupertonicSaverCost(double cost);
    std::optional<double> supertonicSaverCost() const;
    std::optional<double> highestCostForEngine(TtsModelEngine engine) const;

private:
    PreferenceStore &m_store;
};

// The Supertonic quality setting: saver until the stored choice is read; without one, high only where the
// saver quality synthesises at least four times faster than real time (a high voice costs about twice).
class SupertonicQualityNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SupertonicQualityNotifier(PreferenceStore &store, QObject *parent = nullptr);

    SupertonicQuality quality() const { return m_quality; }
    // Reads the stored or derived quality; a choice made before it ends wins.
    void load();
    void choose(SupertonicQuality quality);

signals:
    void qualityChanged(SupertonicQuality quality);

private:
    void set(SupertonicQuality quality);
    PreferenceStore &m_store;
    SupertonicQuality m_quality = SupertonicQuality::saver;
    bool m_chosen = false;
};

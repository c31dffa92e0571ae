/*
 * Keeps measured voice costs and the Supertonic quality in the preference store. Each cost has its
 * own key, and an index of ids per engine lets the highest cost be found by reading known keys.
 * The notifier derives a quality from the saver cost when none is stored, and a flag keeps a later
 * load from overriding an explicit choice.
 */
#include "features/tts/data/voice_perf_store.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"

#include <cmath>

namespace {

const QString kSaverKey = QStringLiteral("tts.voice_cost.supertonic_saver");
const QString kQualityKey = QStringLiteral("tts.supertonic_quality");

QString costKey(TtsModelEngine engine, const QString &id)
{
    return QStringLiteral("tts.voice_cost.") + ttsModelEngineName(engine) + QLatin1Char('.') + id;
}

QString indexKey(TtsModelEngine engine) { return QStringLiteral("tts.voice_cost.index.") + ttsModelEngineName(engine); }

bool usable(double cost) { return std::isfinite(cost) && cost > 0; }

} // namespace

void VoicePerfStore::recordCost(TtsModelEngine engine, const QString &modelId, double cost)
{
    if (!usable(cost))
        return;
    // The latest cost replaces the earlier one. It is written before the index, so an id is
    // indexed only once its cost is stored.
    m_store.setDouble(costKey(engine, modelId), cost);
    QStringList index = m_store.getStringList(indexKey(engine)).value_or(QStringList());
    if (!index.contains(modelId)) {
        index << modelId;
        m_store.setStringList(indexKey(engine), index);
    }
}

void VoicePerfStore::recordSupertonicSaverCost(double cost)
{
    if (usable(cost))
        m_store.setDouble(kSaverKey, cost);
}

std::optional<double> VoicePerfStore::supertonicSaverCost() const { return m_store.getDouble(kSaverKey); }

std::optional<double> VoicePerfStore::highestCostForEngine(TtsModelEngine engine) const
{
    std::optional<double> highest;
    for (const QString &id : m_store.getStringList(indexKey(engine)).value_or(QStringList())) {
        const std::optional<double> cost = m_store.getDouble(costKey(engine, id));
        // An indexed id without a cost is passed over; 0.2 and 0.35 give 0.35, and no costs at all
        // give nullopt.
        if (cost && (!highest || *cost > *highest))
            highest = cost;
    }
    return highest;
}

SupertonicQualityNotifier::SupertonicQualityNotifier(PreferenceStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
}

void SupertonicQualityNotifier::load()
{
    try {
        std::optional<SupertonicQuality> quality =
            supertonicQualityParse(m_store.getString(kQualityKey).value_or(QString()));
        if (!quality) {
            const std::optional<double> saver = VoicePerfStore(m_store).supertonicSaverCost();
            // A saver cost of 0.2 doubles to 0.4 and gives high; 0.25 doubles to exactly 0.5 and
            // gives saver. The derived value is not stored, so the next load works it out afresh.
            quality = saver && *saver > 0 && 2 * *saver < 0.5 ? SupertonicQuality::high : SupertonicQuality::saver;
        }
        if (!m_chosen)
            set(*quality);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("SupertonicQuality"), QStringLiteral("load failed: ") + QString::fromUtf8(e.what()));
    }
}

void SupertonicQualityNotifier::choose(SupertonicQuality quality)
{
    // Set before the signal and the store write, so a load() called from a slot or after a failed
    // save cannot undo the choice.
    m_chosen = true;
    set(quality);
    try {
        m_store.setString(kQualityKey, supertonicQualityName(quality));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("SupertonicQuality"), QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

void SupertonicQualityNotifier::set(SupertonicQuality quality)
{
    if (quality == m_quality)
        return;
    // Assigned before the signal, so a slot that calls quality() reads the new value.
    m_quality = quality;
    emit qualityChanged(quality);
}

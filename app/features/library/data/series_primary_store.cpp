/*
 * Keeps the map of pins in memory and mirrors it to one preference as JSON. The first load parses
 * the preference, and later reads are answered from the map. A change goes to the map first and
 * then writes the whole map back, so the stored object matches memory afterwards. Lookups never
 * trigger a load themselves.
 */
#include "features/library/data/series_primary_store.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QJsonDocument>
#include <QJsonObject>

SeriesPrimaryStore &SeriesPrimaryStore::instance()
{
    return AppScope::instance().get<SeriesPrimaryStore>();
}

QHash<QString, QString> SeriesPrimaryStore::load()
{
    if (m_pins)
        return *m_pins;
    QHash<QString, QString> pins;
    const std::optional<QString> stored = AppScope::instance().prefs().getString(kPreferenceKey);
    if (stored) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            logLine(QStringLiteral("SeriesPrimaryStore"), QStringLiteral("unreadable pins — ") + error.errorString());
        } else if (document.isObject()) {
            const QJsonObject object = document.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // Entries with an empty key or a value that is empty or not a string are dropped
                // here, so they also leave the preference at the next write.
                if (it.value().isString() && !it.key().isEmpty() && !it.value().toString().isEmpty())
                    pins.insert(it.key(), it.value().toString());
            }
        }
    }
    // Set after a failed parse too: the preference is not read again, and the next pin replaces
    // the unreadable text.
    m_pins = pins;
    return pins;
}

void SeriesPrimaryStore::setPrimary(const QString &groupKey, const std::optional<QString> &novelKey)
{
    if (groupKey.isEmpty())
        return;
    // Fills m_pins, which is dereferenced below, and brings in the stored pins so that the write
    // does not lose them.
    load();
    if (novelKey)
        m_pins->insert(groupKey, *novelKey);
    else
        m_pins->remove(groupKey);
    PreferenceStore &prefs = AppScope::instance().prefs();
    if (m_pins->isEmpty()) {
        prefs.remove(kPreferenceKey);
        return;
    }
    QJsonObject object;
    for (auto it = m_pins->cbegin(); it != m_pins->cend(); ++it)
        object.insert(it.key(), it.value());
    prefs.setString(kPreferenceKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

std::optional<QString> SeriesPrimaryStore::primaryFor(const QString &groupKey) const
{
    if (!m_pins)
        return std::nullopt;
    const auto it = m_pins->constFind(groupKey);
    return it == m_pins->constEnd() ? std::nullopt : std::optional<QString>(*it);
}

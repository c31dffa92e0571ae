#pragma once

#include <QHash>
#include <QString>
#include <optional>

class AppScope;

// The copies pinned as primary of their series group: group key -> novel key, kept in memory after the first
// load and in the preference "library_series_primary" (a JSON object; absent when nothing is pinned).
class SeriesPrimaryStore
{
public:
    static SeriesPrimaryStore &instance();

    // Loads once, then answers the map in memory. An unreadable preference is logged and read as no pins.
    QHash<QString, QString> load();
    // Pins the novel as primary of the group, or removes the pin for none; an empty group key does nothing.
    void setPrimary(const QString &groupKey, const std::optional<QString> &novelKey);
    // From memory only: none before the first load.
    std::optional<QString> primaryFor(const QString &groupKey) const;

    static inline const QString kPreferenceKey = QStringLiteral("library_series_primary");

private:
    std::optional<QHash<QString, QString>> m_pins;
};

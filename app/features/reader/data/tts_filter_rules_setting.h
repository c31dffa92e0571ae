#pragma once

#include "features/auth/domain/setting_sync.h"

class AppDatabase;

// The speech filter rules as one synced setting ("tts-filter-rules"): the rule list of row 1 of `reader_prefs`
// with its change stamp and synced stamp. It writes the row directly; the settings notifier reloads after.
class TtsFilterRulesSetting final : public SyncedSetting
{
public:
    explicit TtsFilterRulesSetting(AppDatabase &db) : m_db(db) {}

    QString key() const override { return QStringLiteral("tts-filter-rules"); }
    QCoro::Task<SettingSyncSnapshot> read() const override;
    // A value that is not an array changes nothing; bad entries are dropped.
    QCoro::Task<> applyRemote(QDateTime clientTime, QDateTime serverTime, QJsonValue value) const override;
    // Marks the rules synced now, only while the row's change stamp is still the one that was sent.
    QCoro::Task<> stampSynced(QDateTime clientTime) const override;

private:
    AppDatabase &m_db;
};

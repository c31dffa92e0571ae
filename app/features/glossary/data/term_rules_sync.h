#pragma once

#include "features/auth/domain/setting_sync.h"

#include <QObject>
#include <memory>

class AppDatabase;
class AppScope;
struct AppAuthState;

// The term rules of every novel as one synced setting ("term-rules"): an object from novel key to
// {"rules": [...], "updated_at": ISO-8601 UTC}. The upload holds the 200 most recently changed sets; a pulled
// map is merged set by set (the later change wins, an equal one is only stamped) and never deletes a set.
// Stored times hold whole seconds, so times are compared to the second.
class TermRuleSetsSetting final : public SyncedSetting
{
public:
    static constexpr int kUploadCap = 200;

    explicit TermRuleSetsSetting(AppDatabase &db) : m_db(db) {}

    QString key() const override { return QStringLiteral("term-rules"); }
    bool merges() const override { return true; }
    QCoro::Task<SettingSyncSnapshot> read() const override;
    QCoro::Task<> applyRemote(QDateTime clientTime, QDateTime serverTime, QJsonValue value) const override;
    // Every set changed no later than the uploaded snapshot is synced now (those over the cap too).
    QCoro::Task<> stampSynced(QDateTime clientTime) const override;

private:
    AppDatabase &m_db;
};

// Runs the term-rule sync for a signed-in account: after every change of a novel's rules (a push), with the
// account's other setting syncs (sign-in, launch, return to the window) and when the signed-in user changes.
// Its tasks never fail: errors are logged. A scope service.
class TermRulesSync : public QObject
{
    Q_OBJECT
public:
    TermRulesSync();
    static TermRulesSync &instance();
    static std::unique_ptr<TermRulesSync> create(AppScope &);

    QCoro::Task<> sync();
    QCoro::Task<> push();
    // The push, started and not awaited.
    void startPush();

private:
    void onAccountChanged(const AppAuthState &previous, const AppAuthState &next);
};

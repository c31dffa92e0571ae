#pragma once

#include "core/database/tables/generated/onboarding_state_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AppScope;
class QQmlEngine;
class QJSEngine;

// Row 1 of onboarding_state as the application sees it, and the writes of the first run. The row itself is
// followed by OnboardingStatus (the router's first-run gate reads the same value), so there is one watcher and
// one truth: loading until the row's first value, then the latest row.
class OnboardingNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
    Q_PROPERTY(bool firstNovelRewardClaimed READ firstNovelRewardClaimed NOTIFY changed)
public:
    static OnboardingNotifier &instance();
    static std::unique_ptr<OnboardingNotifier> create(AppScope &);
    // QML gets the application's notifier.
    static OnboardingNotifier *create(QQmlEngine *, QJSEngine *);
    ~OnboardingNotifier() override;

    bool loading() const;
    // The last row published; none while loading or before any row was read.
    std::optional<OnboardingStateLocal> row() const;
    bool completed() const { return row() && row()->completed; }
    bool firstNovelRewardClaimed() const { return row() && row()->firstNovelRewardClaimed; }

    // Marks onboarding finished (skipped false) or skipped, then seeds the welcome novel. Decides on the row
    // last published: on a completed row it writes and seeds nothing. Write failures reach the caller.
    QCoro::Task<> completeOrSkip(bool skipped);
    // The notification step was passed, whichever way.
    QCoro::Task<> markNotifRequested();
    // Back to a user who has not been through onboarding; the first-novel reward and the seeding stamp stay,
    // so a replay neither pays again nor seeds a second guide.
    QCoro::Task<> reset();

signals:
    void changed();

private:
    // Not constructible from QML: the engine would make a notifier of its own instead of asking create().
    OnboardingNotifier();
};

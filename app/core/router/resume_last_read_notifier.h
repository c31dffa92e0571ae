#pragma once

#include "core/state/pref_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>

// The user's switch for reopening the last reader at launch ("resume_last_read", on when absent).
class ResumeLastReadNotifier : public QObject, public PrefNotifier<ResumeLastReadNotifier, BoolPrefCodec>
{
    Q_OBJECT
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
public:
    static constexpr const char *kKey = "resume_last_read";

    bool state() const { return value(); }
    // Sets the state and the preloaded value, then writes the store (always, even when unchanged).
    QCoro::Task<> setEnabled(bool enabled);
    Q_INVOKABLE void requestEnabled(bool enabled);

signals:
    void stateChanged();

public:
    static QString prefKey() { return QString::fromLatin1(kKey); }
    static bool prefDefault() { return true; }
    static auto changedSignal() { return &ResumeLastReadNotifier::stateChanged; }

private:
    friend class PrefNotifier<ResumeLastReadNotifier, BoolPrefCodec>;
    ResumeLastReadNotifier() = default;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class PreferenceStore;

// The user's switch for reopening the last reader at launch ("resume_last_read", on when absent).
class ResumeLastReadNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
public:
    static constexpr const char *kKey = "resume_last_read";

    // Reads the stored value once and makes it the preloaded first value.
    static bool load(PreferenceStore &store);

    static ResumeLastReadNotifier &instance();
    ResumeLastReadNotifier();

    bool state() const { return m_state; }
    // Sets the state and the preloaded value, then writes the store (always, even when unchanged).
    QCoro::Task<> setEnabled(bool enabled);
    Q_INVOKABLE void requestEnabled(bool enabled);

signals:
    void stateChanged();

private:
    bool m_state = true;
};

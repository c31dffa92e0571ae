#pragma once

#include <QObject>
#include <optional>

enum class TrackingAuthorization { NotDetermined, Authorized };

// The tracking-permission flow. The desktop has no system prompt: the flow resolves at once with
// "not determined", and the ad code waiting on it goes on.
class AttService : public QObject
{
    Q_OBJECT
public:
    static AttService &instance();

    // Resolves the flow when it is not yet resolved.
    void markFlowSkipped();
    std::optional<TrackingAuthorization> status() const { return m_status; }
    bool isResolved() const { return m_status.has_value(); }

signals:
    // Emitted once, when the flow resolves.
    void resolved(TrackingAuthorization status);

private:
    void markResolved();
    std::optional<TrackingAuthorization> m_status;
};

namespace AttFlow {
// The flow's entry point with its pre-prompt: resolves the flow and reports authorised to the caller.
TrackingAuthorization requestWithPrePrompt();
} // namespace AttFlow

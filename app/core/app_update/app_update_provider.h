#pragma once

#include "core/app_update/app_update_decision.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The update decision in force: the one the start-up computed (`decision`), the developer's override
// (`debugOverride`, none at first, kept for the life of the process) and the effective one, the override when
// set, else the decision. The force-update screen follows the decision alone; the banner and the launch
// sheet follow the effective one.
class AppUpdateProviders : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppUpdate)
    QML_SINGLETON
    Q_PROPERTY(bool forced READ forced NOTIFY decisionChanged)
    Q_PROPERTY(QString forcedTitle READ forcedTitle NOTIFY decisionChanged)
    Q_PROPERTY(QString forcedMessage READ forcedMessage NOTIFY decisionChanged)
    Q_PROPERTY(QString forcedLatestVersion READ forcedLatestVersion NOTIFY decisionChanged)
    Q_PROPERTY(QString forcedCtaUpdate READ forcedCtaUpdate NOTIFY decisionChanged)
    Q_PROPERTY(bool hasDebugOverride READ hasDebugOverride NOTIFY effectiveChanged)
public:
    static AppUpdateProviders &instance();
    static AppUpdateProviders *create(QQmlEngine *, QJSEngine *);
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<AppUpdateProviders> create(AppScope &);

    const AppUpdateDecision &decision() const { return m_decision; }
    void setDecision(AppUpdateDecision decision);
    const std::optional<AppUpdateDecision> &debugOverride() const { return m_override; }
    void setDebugOverride(std::optional<AppUpdateDecision> decision);
    AppUpdateDecision effective() const { return m_override ? *m_override : m_decision; }

    bool forced() const { return isForcedUpdate(m_decision); }
    QString forcedTitle() const;
    QString forcedMessage() const;
    QString forcedLatestVersion() const;
    QString forcedCtaUpdate() const;
    bool hasDebugOverride() const { return m_override.has_value(); }

    // The forced update's store page.
    Q_INVOKABLE void openForcedStore();
    // Developer tools: an optional update built from the configuration's texts ("banner", "popup" or
    // "both"), set as the override; `showDebugSheet` opens the optional-update sheet with the override.
    Q_INVOKABLE void simulateOptionalUpdate(const QString &style, const QString &latestVersion);
    Q_INVOKABLE void clearDebugOverride() { setDebugOverride(std::nullopt); }
    Q_INVOKABLE void showDebugSheet();

signals:
    void decisionChanged();
    void effectiveChanged();

private:
    AppUpdateProviders() = default;
    const ForcedUpdate *forcedUpdate() const { return std::get_if<ForcedUpdate>(&m_decision); }

    AppUpdateDecision m_decision = NoUpdate{};
    std::optional<AppUpdateDecision> m_override;
};

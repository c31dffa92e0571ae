#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <optional>

class PreferenceStore;

// One origin of the API pool: a normalised address (trimmed, ends with "/", begins with "http") and a weight
// (0 or more; 0 is drawn only when no candidate has a positive weight).
struct ApiServer {
    QString url;
    int weight = 1;

    bool operator==(const ApiServer &) const = default;
    QString toString() const { return QStringLiteral("ApiServer(%1, w=%2)").arg(url, QString::number(weight)); }
};
size_t qHash(const ApiServer &server, size_t seed = 0);

// The weighted pool of API origins from remote configuration ("api_servers", falling back to
// "api_base_url"). Draws the current origin at start-up among the healthy ones, marks a failing origin
// unhealthy for 300 seconds (persisted under "api_server_unhealthy_until") and moves to another on failover.
class ApiServerPool : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kUnhealthyMs = 300 * 1000;
    static inline const QString kUnhealthyKey = QStringLiteral("api_server_unhealthy_until");

    ApiServerPool();
    static ApiServerPool &instance();

    // Start-up: keeps the store, restores unexpired marks, parses the list, draws the current origin and
    // follows remote-configuration revisions from then on.
    void preload(PreferenceStore &preferences);

    QString current() const { return m_current; }
    // The current origin, or the fallback origin before one was drawn.
    QString currentBaseUrl() const;
    QList<ApiServer> servers() const { return m_servers; }
    bool hasAlternatives() const { return m_servers.size() > 1; }
    // Marks `url` unhealthy and moves to another healthy origin; none when `url` is not the current origin,
    // the pool has one origin, or no healthy origin is left.
    std::optional<QString> failoverFrom(const QString &url);
    void syncWithRemoteConfig();
    bool isHealthy(const QString &url);

    static QString normalise(const QString &url);
    // The server list of an "api_servers" value, or [fallback] when it has no usable entry.
    static QList<ApiServer> parse(const QString &raw, const QString &fallback);

    // Makes the draws repeatable (tests).
    void seedRandom(quint32 seed) { m_random.seed(seed); }

signals:
    void currentChanged(const QString &url);

private:
    QString fallbackUrl() const;
    QString read(const QString &key) const;
    QString weightedPick(const QList<ApiServer> &list);
    QString pick();
    void markUnhealthy(const QString &url);
    void persistUnhealthy();
    void loadUnhealthy(PreferenceStore &preferences);
    void setCurrent(const QString &url);
    qint64 nowMs() const;

    PreferenceStore *m_preferences = nullptr;
    QRandomGenerator m_random;
    QList<ApiServer> m_servers;
    QHash<QString, qint64> m_unhealthyUntil;
    QString m_current;
    bool m_subscribed = false;
};

#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The client-recipe debug page's model: the recipe-first override, the manifest in memory, the recipes kept
// since they were fetched, and the resolver's last run. It reads the services when made and on reload(); its
// own actions reload it.
class RecipeDebugModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "remote" (the remote flag decides), "on" or "off".
    Q_PROPERTY(QString overrideMode READ overrideMode NOTIFY changed)
    Q_PROPERTY(bool recipeFirst READ recipeFirst NOTIFY changed)
    Q_PROPERTY(bool remoteFlag READ remoteFlag NOTIFY changed)

    Q_PROPERTY(QString manifestUrl READ manifestUrl NOTIFY changed)
    Q_PROPERTY(bool manifestLoaded READ manifestLoaded NOTIFY changed)
    Q_PROPERTY(bool fetching READ fetching NOTIFY changed)
    // The last forced fetch's failure, empty when it succeeded or none was made.
    Q_PROPERTY(QString fetchError READ fetchError NOTIFY changed)
    // "yyyy-MM-dd HH:mm:ss" local time, empty before the first fetch.
    Q_PROPERTY(QString fetchedAt READ fetchedAt NOTIFY changed)
    Q_PROPERTY(int schemaMax READ schemaMax NOTIFY changed)
    Q_PROPERTY(int schemaSupported READ schemaSupported CONSTANT)
    Q_PROPERTY(bool defaultsMatch READ defaultsMatch NOTIFY changed)
    Q_PROPERTY(int minChars READ minChars NOTIFY changed)
    // {host, version, fetch, waitFor, url, cached}, by host.
    Q_PROPERTY(QVariantList hosts READ hosts NOTIFY changed)
    // {host, version, fetch, container, body, remove, sourceTag}, by host and version.
    Q_PROPERTY(QVariantList cachedRecipes READ cachedRecipes NOTIFY changed)
    // {host, version, at, durationMs, url, ok, reason, textLength}; empty before the first run.
    Q_PROPERTY(QVariantMap lastRun READ lastRun NOTIFY changed)
    Q_PROPERTY(bool hasLastRun READ hasLastRun NOTIFY changed)
public:
    explicit RecipeDebugModel(QObject *parent = nullptr);

    QString overrideMode() const { return m_overrideMode; }
    bool recipeFirst() const { return m_recipeFirst; }
    bool remoteFlag() const { return m_remoteFlag; }
    QString manifestUrl() const { return m_manifestUrl; }
    bool manifestLoaded() const { return m_manifestLoaded; }
    bool fetching() const { return m_fetching; }
    QString fetchError() const { return m_fetchError; }
    QString fetchedAt() const { return m_fetchedAt; }
    int schemaMax() const { return m_schemaMax; }
    static int schemaSupported();
    bool defaultsMatch() const { return m_defaultsMatch; }
    int minChars() const { return m_minChars; }
    QVariantList hosts() const { return m_hosts; }
    QVariantList cachedRecipes() const { return m_cached; }
    QVariantMap lastRun() const { return m_lastRun; }
    bool hasLastRun() const { return !m_lastRun.isEmpty(); }

    // "remote" clears the override; "on" and "off" store it. Anything else is ignored.
    Q_INVOKABLE void setOverrideMode(const QString &mode);
    Q_INVOKABLE void reload();
    // Fetches the manifest now, whatever its age.
    Q_INVOKABLE void refreshManifest();

signals:
    void changed();

private:
    QString m_overrideMode;
    bool m_recipeFirst = false;
    bool m_remoteFlag = false;
    QString m_manifestUrl;
    bool m_manifestLoaded = false;
    bool m_fetching = false;
    QString m_fetchError;
    QString m_fetchedAt;
    int m_schemaMax = 0;
    bool m_defaultsMatch = false;
    int m_minChars = 0;
    QVariantList m_hosts;
    QVariantList m_cached;
    QVariantMap m_lastRun;
};

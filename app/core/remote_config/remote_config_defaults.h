#pragma once

#include <QString>
#include <QVariantMap>

// The compiled-in defaults of every remote-configuration key. Each value is a bool, an integer (qint64) or a
// QString. With no remote source initialised (the case on this platform) these are the configuration in force.
class RemoteConfigDefaults
{
public:
    // A fresh copy of the whole map; a caller may change its copy without effect on anybody else.
    static QVariantMap all();

    // The address of the API's fallback origin ("api_base_url") and the default weighted pool ("api_servers").
    static const QString kApiBaseUrl;
    static const QString kApiServersJson;
};

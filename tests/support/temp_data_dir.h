#pragma once

#include "core/platform/app_data_dir.h"

#include <QByteArray>
#include <QTemporaryDir>

// Points the application-data directory at a fresh temporary folder for the lifetime of the object.
class TempDataDir
{
public:
    TempDataDir()
    {
        m_previous = qgetenv(kDataDirEnvVar);
        qputenv(kDataDirEnvVar, m_dir.path().toUtf8());
        resetAppDataDirectoryForTests();
    }
    ~TempDataDir()
    {
        if (m_previous.isEmpty())
            qunsetenv(kDataDirEnvVar);
        else
            qputenv(kDataDirEnvVar, m_previous);
        resetAppDataDirectoryForTests();
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Where a view test writes its screenshots: the folder the environment variable names, else the given folder
// beside the test program. Made when missing.
inline QString shotDirectory(const char *environmentVariable, const QString &defaultFolder)
{
    const QString dir = qEnvironmentVariableIsSet(environmentVariable)
                            ? qEnvironmentVariable(environmentVariable)
                            : QCoreApplication::applicationDirPath() + QLatin1Char('/') + defaultFolder;
    QDir().mkpath(dir);
    return dir;
}

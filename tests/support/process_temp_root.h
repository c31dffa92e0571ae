#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <stdlib.h>
#include <sys/stat.h>

// One temporary folder for the whole test program, made before the application object and removed after it is
// gone. Every temporary folder a test makes lands inside it; what a browser profile writes back into a test's
// data folder while the application shuts down (after the test's own folder was removed) goes with it.
class ProcessTempRoot
{
public:
    ProcessTempRoot()
    {
        const QByteArray base = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        QByteArray pattern = base + "/velmora-tests-XXXXXX";
        if (mkdtemp(pattern.data())) {
            // Passable by anyone, as the system's temporary folder is, so a case that drops to another user
            // still reaches the folder it made.
            ::chmod(pattern.constData(), 0711);
            m_path = QString::fromLocal8Bit(pattern);
            m_previous = base;
            qputenv("TMPDIR", pattern);
        }
    }
    ~ProcessTempRoot()
    {
        if (m_path.isEmpty())
            return;
        qputenv("TMPDIR", m_previous);
        QDir(m_path).removeRecursively();
    }
    ProcessTempRoot(const ProcessTempRoot &) = delete;
    ProcessTempRoot &operator=(const ProcessTempRoot &) = delete;

private:
    QString m_path;
    QByteArray m_previous;
};

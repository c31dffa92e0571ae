#pragma once

#include "entry_api.h"

#include <QLibrary>
#include <QString>

// Loads the application library and resolves its one entry point.
class AppLibrary
{
public:
    explicit AppLibrary(QString path);

    // The library beside the host: <executable dir>/data/libapp.so.
    static QString defaultPath();

    // False with errorString() set when the file is missing, cannot be loaded or lacks the entry point.
    bool load();
    QString errorString() const { return m_error; }
    VelmoraEntryPoint entryPoint() const { return m_entry; }

private:
    QLibrary m_library;
    QString m_error;
    VelmoraEntryPoint m_entry = nullptr;
};

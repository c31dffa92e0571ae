/*
 * Turns a library path into a callable entry point in three steps (find the file, load it, resolve
 * the symbol), stopping at the first that fails.
 */
#include "app_library.h"

#include <QCoreApplication>
#include <QFileInfo>

AppLibrary::AppLibrary(QString path) : m_library(std::move(path)) {}

QString AppLibrary::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
}

bool AppLibrary::load()
{
    // Tested ahead of the load so that a missing file is told apart from one the loader rejects.
    if (!QFileInfo::exists(m_library.fileName())) {
        m_error = QStringLiteral("the application library is missing: ") + m_library.fileName();
        return false;
    }
    if (!m_library.load()) {
        m_error = QStringLiteral("the application library cannot be loaded: ") + m_library.errorString();
        return false;
    }
    m_entry = reinterpret_cast<VelmoraEntryPoint>(m_library.resolve(velmora::kEntryPointName));
    if (!m_entry) {
        m_error = QStringLiteral("the application library has no entry point: ") + m_library.fileName();
        return false;
    }
    return true;
}

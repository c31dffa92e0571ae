/*
 * Loads the web engine library on demand and hands out its Engine pointer. process() builds the
 * shared instance from defaultPath(); the first engine() call resolves the entry point, lends the
 * library a log callback and keeps either the engine or an error text for later calls.
 */
#include "core/webview/web_engine_library.h"

#include "core/logging/log.h"
#include "core/webview/web_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLibrary>

WebEngineLibrary::WebEngineLibrary(QString path) : m_path(std::move(path)) {}

// The library is never unloaded (QLibrary leaves it loaded when it goes).
WebEngineLibrary::~WebEngineLibrary() = default;

WebEngineLibrary &WebEngineLibrary::process()
{
    static WebEngineLibrary library(defaultPath());
    return library;
}

QString WebEngineLibrary::defaultPath()
{
    const QByteArray overridden = qgetenv("VELMORA_WEB_ENGINE");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libweb.so");
}

velmora::web::Engine *WebEngineLibrary::engine()
{
    if (m_tried)
        return m_engine;
    // Set before loading, so a failed attempt is final too and is logged once.
    m_tried = true;
    QElapsedTimer timer;
    timer.start();
    QLibrary library(m_path);
    // resolve() loads the file first if needed, so a missing file and a missing symbol both end as
    // a null entry, with the cause in errorString().
    const auto entry = reinterpret_cast<velmora::web::EntryPoint>(library.resolve(velmora::web::kEntryPoint));
    if (!entry) {
        m_error = library.errorString();
    } else {
        velmora::web::EngineHost host;
        host.log = [](const QString &tag, const QString &message) { logLine(tag, message); };
        m_engine = entry(velmora::web::kInterfaceVersion, host);
        if (!m_engine)
            m_error = QStringLiteral("%1 was built for another version of the application").arg(m_path);
    }
    if (m_engine)
        logLine(QStringLiteral("WebView2"), QStringLiteral("web engine loaded in %1 ms").arg(timer.elapsed()));
    else
        logLine(QStringLiteral("WebView2"), QStringLiteral("web engine unavailable: %1").arg(m_error));
    return m_engine;
}

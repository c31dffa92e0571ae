#pragma once

// The web engine, loaded the first time a web page is asked for: libweb.so in data/ beside the executable
// (VELMORA_WEB_ENGINE names another file). A library that is missing, cannot be loaded or was built against
// another interface is one log line, "[WebView2] web engine unavailable: <why>", and `engine()` stays null; the
// features that need pages then say so. A loaded library stays for the life of the process: the engine cannot
// be started twice.

#include <QString>

namespace velmora::web {
class Engine;
}

class WebEngineLibrary
{
public:
    explicit WebEngineLibrary(QString path);
    ~WebEngineLibrary();
    WebEngineLibrary(const WebEngineLibrary &) = delete;
    WebEngineLibrary &operator=(const WebEngineLibrary &) = delete;

    // The process's library, at `defaultPath()`.
    static WebEngineLibrary &process();
    static QString defaultPath();

    // Loads on the first call; null when the library is unavailable (tried once).
    velmora::web::Engine *engine();
    // Why the engine is unavailable; empty before the first try and once loaded.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_tried = false;
    velmora::web::Engine *m_engine = nullptr;
    QString m_error;
};

#pragma once

#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QQuickWindow;

// A local socket through which a measuring tool drives the running program: it opens screens, sets the
// reading mode, sends keys and grabs the window, one command a line, answering "ok" or "error <why>". It
// exists only when VELMORA_AUTOMATION_SOCKET names the socket's path (tools/rest_measure.sh sets it); a normal
// start creates nothing. Commands:
//   go <location> | push <location> | pop   the router's moves
//   achievements                          the achievements collection
//   open-file <path>                      imports a book file as a file link would
//   book-key <path>                       answers "ok <key>", the key that file is stored under
//   skip-onboarding                       finishes onboarding as skipped (seeds the welcome novel)
//   reading-mode paginated|continuous     the reader's scroll mode
//   key <Left|Right|Space|PageDown|...>   a key press and release at the window
//   grab <file.png>                       the window's current frame
class AutomationChannel : public QObject
{
    Q_OBJECT
public:
    // Starts listening when the variable is set; null otherwise.
    static AutomationChannel *startIfAsked(QQuickWindow *window, QObject *parent);

private:
    AutomationChannel(QQuickWindow *window, QObject *parent);
    void serve(QLocalSocket *socket);
    QString run(const QString &line);

    QPointer<QQuickWindow> m_window;
    QLocalServer *m_server = nullptr;
};

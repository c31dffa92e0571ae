#pragma once

#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QQuickWindow;

// A local socket through which a tool drives the running program: it opens screens, sets the reading mode,
// sends keys, lists what can be clicked and grabs the window, one command a line, answering "ok" or
// "error <why>". It exists only in builds made for tools and tests (VELMORA_AUTOMATION) and only when
// VELMORA_AUTOMATION_SOCKET names the socket's path (tools/rest_measure.sh and tools/exercise.sh set it).
// Commands:
//   ping                                  answers "ok" from the UI thread (a tool's test that it still answers)
//   go <location> | push <location> | pop   the router's moves
//   achievements                          the achievements collection
//   open-file <path>                      imports a book file as a file link would
//   book-key <path>                       answers "ok <key>", the key that file is stored under, or "error <why>"
//                                         when it cannot be read (a command that throws answers so too)
//   skip-onboarding                       finishes onboarding as skipped (seeds the welcome novel)
//   reading-mode paginated|continuous     the reader's scroll mode
//   key <Left|Right|Space|PageDown|...>   a key press and release at the window
//   items                                 answers "ok <json>": the main window's place and size on the screen
//                                         and each visible item that takes a click, a tap, a wheel or text,
//                                         with its box on the screen (see interactiveItems)
//   where                                 answers "ok <json>": where the user is (see whereNow)
//   activity                              answers "ok <json>": whether a paragraph is being spoken and how many
//                                         imports run now (see activityNow)
//   grab <file.png>                       the window's current frame
class AutomationChannel : public QObject
{
    Q_OBJECT
public:
    // Starts listening when the variable is set; null otherwise, and null when the path cannot be used: a path
    // that exists and is no socket (a file named by mistake is never removed), or a socket another program still
    // listens on. A socket left behind by a run that ended is replaced.
    static AutomationChannel *startIfAsked(QQuickWindow *window, QObject *parent);

    // The answer of "items", as compact JSON: {"window": {"id", "x", "y", "w", "h"}, "items": [{"kind", "type",
    // "name", "in", "text", "x", "y", "w", "h"}, ...]}, boxes in screen pixels, clipped to what their clipping
    // ancestors and their window show; kind is "button", "text" (an editor), "flick" (scrolls) or "area"; "in"
    // is the object name of the nearest item above that has one (the card a mouse area belongs to).
    static QByteArray interactiveItems(QQuickWindow *main);
    // The answer of "where", as compact JSON: {"location", "pattern", "screen", "kind", "page"} of the page on top
    // (the current branch's under the shell; "page" names the page itself: a page opened anew has a new one, a
    // page returned onto keeps its own), "sheets": the open popups (sheets, dialogs, menus, drawers) by QML type
    // and object name, "windows": the other visible windows by type and title.
    static QByteArray whereNow(QQuickWindow *main);
    // The answer of "activity", as compact JSON: {"speaking": a paragraph's speech has begun and the play loop
    // goes on (not yet while the chapter's title or its cue plays), "speech": the
    // speech controller's status ("idle", "preparing", "playing", "paused"), "importing": the imports running
    // now, "queued": those waiting their turn}.
    static QByteArray activityNow();

private:
    AutomationChannel(QQuickWindow *window, const QString &path, QObject *parent);
    void serve(QLocalSocket *socket);
    QString run(const QString &line);

    QPointer<QQuickWindow> m_window;
    QLocalServer *m_server = nullptr;
};

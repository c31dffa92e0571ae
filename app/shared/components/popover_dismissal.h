#pragma once

#include <QObject>

class QQmlEngine;

// A popover or menu belongs to the screen it was opened over: when the screen changes (a move through the
// router, whoever asked for it) every open popup that a press beside it would close is closed as well, as if
// the press had been made. Without it, a popover opened on one screen stayed over the next one. Sheets and
// dialogs (modal) and popups that close only by their own hand (the notices, the snack bars) stay as they are.
class PopoverDismissal : public QObject
{
    Q_OBJECT
public:
    // Watches the moves for the windows of `engine`'s views; once per engine.
    static void install(QQmlEngine *engine);

    // Closes the popovers and menus open in the application's windows.
    static void closeTransientPopups();

private:
    explicit PopoverDismissal(QQmlEngine *engine);
};

#pragma once

#include <QObject>
#include <QPointer>

class QQmlEngine;

// Tooltips go away when the user acts: a press, a key, the wheel or a touch in a window closes the tooltips
// shown there, as desktop tooltips do. Without it, the tooltip of a button that opened a sheet stays on screen
// over the sheet and after it, because the pointer never left the button in the meantime. The tooltip of an
// item shows again once the pointer leaves it and comes back.
class TooltipDismissal : public QObject
{
    Q_OBJECT
public:
    // Watches every window of the application for the tooltips made by `engine`'s views.
    static void install(QQmlEngine *engine);
    // Closes the tooltips `engine`'s views show now.
    static void closeShown(QQmlEngine *engine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TooltipDismissal(QQmlEngine *engine);
    QPointer<QQmlEngine> m_engine;
};

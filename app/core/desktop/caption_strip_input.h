#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QMouseEvent;
class QQuickWindow;

// The pointer of the window's title strip, taken at the window before anything on it sees the event: a sheet,
// a side panel or a full-window page open over the application never keeps a click from the caption buttons
// (a modal popup would take the first press to close itself), and a press on the strip never closes one.
// The buttons draw `hovered` and `pressed`; the empty part of the strip drags the window and maximises it on
// a double click. The maximise button is answered here too, whatever the host does with the rectangle it is
// sent, so every caption button takes its first click the same way.
class CaptionStripInput : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The strip; its buttons are its children named "captionMinimize", "captionMaximize" and "captionClose".
    Q_PROPERTY(QQuickItem *strip READ strip WRITE setStrip NOTIFY stripChanged)
    // "minimize", "maximize", "close" or empty.
    Q_PROPERTY(QString hovered READ hovered NOTIFY stateChanged)
    Q_PROPERTY(QString pressed READ pressed NOTIFY stateChanged)
public:
    explicit CaptionStripInput(QObject *parent = nullptr);
    ~CaptionStripInput() override;

    QQuickItem *strip() const { return m_strip; }
    void setStrip(QQuickItem *strip);
    QString hovered() const { return m_hovered; }
    QString pressed() const { return m_pressed; }

    // What lies under a point of the window: a button's name, "strip" for the rest of the strip, or empty
    // outside it (and while the strip is hidden, in full screen).
    QString targetAt(const QPointF &scenePosition) const;

signals:
    void stripChanged();
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    bool mouseEvent(QMouseEvent *event);
    void setState(const QString &hovered, const QString &pressed);
    static void run(const QString &button);

    QPointer<QQuickItem> m_strip;
    QPointer<QQuickWindow> m_window;
    QString m_hovered;
    QString m_pressed;
    // A press that began on the strip owns the pointer until its release, wherever the pointer goes.
    bool m_pressOnStrip = false;
};

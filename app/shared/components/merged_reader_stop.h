#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// Keeps every item under `target` out of the screen-reader tree while `active`, so the stop that holds it is
// read as one item. Qt walks past an ignored item into its children, so hiding a block takes each of its items;
// items that come later (loaders, repeaters) are hidden as they arrive. What the hidden items would have said
// is gathered into `text`, and the first control among them is what `press` presses. When that control is a
// switch, a check box or a radio button, the stop says so (`checkable`, `radio`) and carries its `checked` state.
class MergedReaderStop : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(bool pressable READ pressable NOTIFY contentChanged)
    Q_PROPERTY(bool heading READ heading NOTIFY contentChanged)
    Q_PROPERTY(bool checkable READ checkable NOTIFY contentChanged)
    Q_PROPERTY(bool radio READ radio NOTIFY contentChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY contentChanged)
public:
    using QObject::QObject;
    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString text() const { return m_text; }
    bool pressable() const { return m_control != nullptr; }
    bool heading() const { return m_heading; }
    bool checkable() const { return m_checkable; }
    bool radio() const { return m_radio; }
    bool checked() const { return m_checked; }
    // Presses the first visible control of the content, as a screen reader's press on it would.
    Q_INVOKABLE bool press();

signals:
    void changed();
    void contentChanged();

private slots:
    void deferApply() { scheduleApply(); }

private:
    void scheduleApply();
    void apply();
    void visit(QQuickItem *item, bool hidden);
    void gather(QQuickItem *item, QStringList &texts, const QString &saidAbove);
    void readCheckState();

    QPointer<QQuickItem> m_target;
    bool m_active = false;
    bool m_pending = false;
    QQmlAttachedPropertiesFunc m_attach = nullptr;
    // The items this stop hid, and only those: an item its own view keeps out (a decorative icon) stays out
    // when the stop lets go.
    QList<QPointer<QObject>> m_hidden;
    QString m_text;
    bool m_heading = false;
    bool m_checkable = false;
    bool m_radio = false;
    bool m_checked = false;
    QPointer<QQuickItem> m_control;
};

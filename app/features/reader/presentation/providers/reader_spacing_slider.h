#pragma once

#include <QObject>
#include <QVariant>
#include <optional>

// The rules of the custom spacing slider of the text tab. The view binds its thumb to `value` and reports the
// user's gestures; the owner hears each distinct value once through `committed` and passes its stored value
// back through `configure`, which never moves the thumb while a drag is under way.
class ReaderSpacingSlider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum NOTIFY valueChanged)
    Q_PROPERTY(double maximum READ maximum NOTIFY valueChanged)
    Q_PROPERTY(int divisions READ divisions NOTIFY valueChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY valueChanged)

public:
    explicit ReaderSpacingSlider(QObject *parent = nullptr) : QObject(parent) {}

    double value() const { return m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    int divisions() const { return m_divisions; }
    bool dragging() const { return m_dragging; }

    // A configuration from the owner (first use, or after it stored a value and rebuilt).
    Q_INVOKABLE void configure(double value, double minimum, double maximum, int divisions);
    Q_INVOKABLE void dragStarted();
    Q_INVOKABLE void moved(double value);
    Q_INVOKABLE void dragEnded(double value);

signals:
    void valueChanged();
    void committed(double value);

private:
    double clamped(double x) const;
    void commit(double x);

    bool m_configured = false;
    double m_configuredValue = 0;
    double m_value = 0;
    double m_committed = 0;
    double m_min = 0;
    double m_max = 1;
    int m_divisions = 1;
    bool m_dragging = false;
};

// Which follow-the-desktop side the theme grid edits: none (the desktop's current side), day (false) or night
// (true). Starts as none each time a view first needs it.
class ReaderThemeEditSlot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant slot READ slotValue NOTIFY slotChanged)
public:
    using QObject::QObject;
    std::optional<bool> slot() const { return m_slot; }
    QVariant slotValue() const { return m_slot ? QVariant(*m_slot) : QVariant(); }
    Q_INVOKABLE void edit(bool dark) { set(dark); }
    Q_INVOKABLE void reset() { set(std::nullopt); }
    void set(std::optional<bool> slot)
    {
        if (slot == m_slot)
            return;
        m_slot = slot;
        emit slotChanged();
    }

signals:
    void slotChanged();

private:
    std::optional<bool> m_slot;
};

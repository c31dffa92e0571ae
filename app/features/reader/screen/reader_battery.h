#pragma once

#include <QColor>
#include <QObject>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

// Where the battery is read: its level and state, and a report of every state change. The application's form
// asks UPower on the system bus; a machine without a battery (or without UPower) answers with a failure.
class ReaderBatteryBackend : public QObject
{
    Q_OBJECT
public:
    enum class State { unknown, charging, full, discharging };
    // Ends with levelRead or readFailed.
    virtual void read() = 0;
    static std::unique_ptr<ReaderBatteryBackend> makeDefault();
    // Replaces the default backend (tests).
    static std::function<std::unique_ptr<ReaderBatteryBackend>()> &factory();

signals:
    void levelRead(int percent);
    void readFailed();
    void stateChanged(ReaderBatteryBackend::State state);
};

// The battery indicator's state: the level (none until the first successful read, kept through later
// failures), the state from the change reports, a read again on every state change and every 60 s.
class ReaderBattery : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasLevel READ hasLevel NOTIFY changed)
    Q_PROPERTY(int level READ level NOTIFY changed)
    // Charging or full.
    Q_PROPERTY(bool charging READ charging NOTIFY changed)
    // At most 15 % and not charging.
    Q_PROPERTY(bool low READ low NOTIFY changed)
public:
    explicit ReaderBattery(QObject *parent = nullptr);
    bool hasLevel() const { return m_level >= 0; }
    int level() const { return m_level; }
    bool charging() const;
    bool low() const { return hasLevel() && m_level <= 15 && !charging(); }
    ReaderBatteryBackend::State state() const { return m_state; }
    // The periodic read (also run by the 60 s timer).
    void refresh();

signals:
    void changed();

private:
    std::unique_ptr<ReaderBatteryBackend> m_backend;
    int m_level = -1;
    ReaderBatteryBackend::State m_state = ReaderBatteryBackend::State::unknown;
    QTimer m_timer;
};

// The battery glyph on a w × h canvas: an outlined body, the cap on the right, the charge bar (level 0..1)
// and, while charging, a bolt. Drawn through paintIntoTexture: it changes only with the battery.
class ReaderBatteryGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY glyphChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY glyphChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY glyphChanged)
    Q_PROPERTY(bool charging READ charging WRITE setCharging NOTIFY glyphChanged)
public:
    explicit ReaderBatteryGlyph(QQuickItem *parent = nullptr);
    double level() const { return m_level; }
    void setLevel(double v);
    QColor outlineColor() const { return m_outline; }
    void setOutlineColor(const QColor &c);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &c);
    bool charging() const { return m_charging; }
    void setCharging(bool on);
    void paint(QPainter *painter) override;
    bool isTextureProvider() const override { return QQuickItem::isTextureProvider(); }
    QSGTextureProvider *textureProvider() const override { return QQuickItem::textureProvider(); }
    // The charge bar's width on a canvas of width w (0 when it would not be drawn).
    static double chargeWidth(double w, double level);

signals:
    void glyphChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    double m_level = 0;
    QColor m_outline = Qt::black;
    QColor m_fill = Qt::black;
    bool m_charging = false;
};

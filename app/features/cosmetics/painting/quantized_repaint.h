#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Turns a fast repaint source (a clock that ticks many times a second) into one that fires `changed` only when
// a computed integer, a frame or sprite-step index, changes. It follows the source only while something is
// connected to `changed`.
class QuantizedRepaint : public QObject
{
    Q_OBJECT
public:
    // `signal` is the source's signal as written by SIGNAL().
    QuantizedRepaint(QObject *source, const char *signal, std::function<int()> value, QObject *parent = nullptr);
    ~QuantizedRepaint() override;

    QObject *source() const { return m_source; }
    bool attached() const { return m_attached; }
    int value() const { return m_last; }

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private slots:
    void onSource();

private:
    void attach();
    void detach();

    QPointer<QObject> m_source;
    QByteArray m_signal;
    std::function<int()> m_value;
    int m_last = 0;
    bool m_attached = false;
    bool m_connected = false;
    int m_listeners = 0;
};

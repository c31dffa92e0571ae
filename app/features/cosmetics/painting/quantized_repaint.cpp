#include "features/cosmetics/painting/quantized_repaint.h"

#include <QMetaMethod>

#include <algorithm>

QuantizedRepaint::QuantizedRepaint(QObject *source, const char *signal, std::function<int()> value, QObject *parent)
    : QObject(parent), m_source(source), m_signal(signal), m_value(std::move(value))
{
}

QuantizedRepaint::~QuantizedRepaint() { detach(); }

void QuantizedRepaint::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&QuantizedRepaint::changed))
        return;
    ++m_listeners;
    if (!m_attached)
        attach();
}

void QuantizedRepaint::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method means every connection went at once. Qt calls this with its connection lock held, so
    // the source is let go of on its next signal rather than here.
    if (!signal.isValid())
        m_listeners = 0;
    else if (signal == QMetaMethod::fromSignal(&QuantizedRepaint::changed))
        m_listeners = std::max(0, m_listeners - 1);
    if (m_listeners == 0)
        m_attached = false;
}

void QuantizedRepaint::attach()
{
    if (!m_source)
        return;
    m_last = m_value();
    if (!m_connected)
        m_connected = connect(m_source, m_signal.constData(), this, SLOT(onSource()));
    m_attached = m_connected;
}

void QuantizedRepaint::detach()
{
    m_attached = false;
    if (m_connected && m_source)
        disconnect(m_source, m_signal.constData(), this, SLOT(onSource()));
    m_connected = false;
}

void QuantizedRepaint::onSource()
{
    if (!m_attached) {
        detach();
        return;
    }
    const int v = m_value();
    if (v == m_last)
        return;
    m_last = v;
    emit changed();
}

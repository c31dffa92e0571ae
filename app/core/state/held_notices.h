#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <utility>

// The change signals of a model whose page is off screen (under the reader, under another pushed page, or in a tab
// not chosen), held until the page shows again. The model keeps its figures current meanwhile: a page that is not
// drawn still made the window draw a frame for every item in it that changed, and the figures that come in every
// half minute of reading made the window draw at rest. Shown again, each held signal goes out once, at once, so the
// page is current in its first frame.
//
//     HeldNotices m_notices{this};
//     m_notices.notify(&Model::statsChanged);   // in place of emit statsChanged()
//     m_notices.setShown(page.visible);          // from the model's `shown` property
class HeldNotices
{
public:
    explicit HeldNotices(QObject *owner) : m_owner(owner) {}

    bool shown() const { return m_shown; }

    // Whether it changed; a page shown again hears what it missed.
    bool setShown(bool shown)
    {
        if (shown == m_shown)
            return false;
        m_shown = shown;
        if (shown) {
            const QList<QMetaMethod> held = std::exchange(m_held, {});
            for (const QMetaMethod &signal : held)
                signal.invoke(m_owner, Qt::DirectConnection);
        }
        return true;
    }

    // A signal without arguments of the owner: sent now while the page shows, else once when it shows again.
    template <typename Signal>
    void notify(Signal signal)
    {
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        if (m_shown)
            method.invoke(m_owner, Qt::DirectConnection);
        else if (!m_held.contains(method))
            m_held.append(method);
    }

private:
    QObject *m_owner;
    bool m_shown = true;
    QList<QMetaMethod> m_held;
};

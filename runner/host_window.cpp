/*
 * Builds the window and ties the caption button to it and to the channel. The button's rectangle
 * comes in through handleCaptionCall and pointer events through the event filter; m_caption sends
 * state changes back out and calls toggleMaximized on a click.
 */
#include "host_window.h"

#include "entry_api.h"
#include "method_codec.h"

#include <QCborMap>
#include <QQuickWindow>

HostWindow::HostWindow(velmora::Messenger *hostEnd, QObject *parent)
    : QObject(parent),
      m_messenger(hostEnd),
      m_window(std::make_unique<QQuickWindow>()),
      m_caption(
          [this](bool hover, bool pressed) {
              QCborMap state;
              state.insert(QStringLiteral("hover"), hover);
              state.insert(QStringLiteral("pressed"), pressed);
              m_messenger->send(QString::fromLatin1(kCaptionChannel),
                                velmora::codec::encodeCall(QStringLiteral("maximizeButtonState"), state), {});
          },
          [this] { toggleMaximized(); })
{
    m_window->setTitle(QStringLiteral("Velmora"));
    m_window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->setGeometry(80, 60, 1200, 820);
    m_window->setMinimumSize(QSize(420, 600));
    // Not kept in a member: the filter makes itself a QObject child of the window, which deletes
    // it.
    new CaptionEventFilter(m_window.get(), &m_caption);
    m_messenger->setHandler(QString::fromLatin1(kCaptionChannel),
                            [this](const QByteArray &call, velmora::Messenger::Reply reply) {
                                handleCaptionCall(call, std::move(reply));
                            });
}

HostWindow::~HostWindow()
{
    // The handler captures this, so it is taken off the channel before the members go. The
    // messenger therefore has to outlive this object.
    m_messenger->setHandler(QString::fromLatin1(kCaptionChannel), {});
}

void HostWindow::show()
{
    m_window->show();
}

void HostWindow::bringForward()
{
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void HostWindow::toggleMaximized()
{
    // The window itself is asked, with no flag kept here, so a maximise done by the window manager
    // is undone by the next toggle.
    if (m_window->visibility() == QWindow::Maximized)
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void HostWindow::handleCaptionCall(const QByteArray &bytes, std::function<void(const QByteArray &)> reply)
{
    const velmora::codec::Call call = velmora::codec::decodeCall(bytes);
    // Bytes that do not decode and methods not known here get the same not-implemented reply. A
    // rectangle that turns the button off still counts as success.
    if (call.valid && call.method == QLatin1String("setMaximizeButton")) {
        m_caption.setMaximizeButton(call.args);
        reply(velmora::codec::encodeSuccess());
        return;
    }
    reply(velmora::codec::encodeNotImplemented());
}

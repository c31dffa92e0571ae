#pragma once

#include "caption_controller.h"

#include <QObject>
#include <memory>

class QQuickWindow;
namespace velmora {
class Messenger;
}

// The one top-level window: frameless (the application draws the caption), titled "Velmora", placed at
// (80, 60) with 1200 x 820 logical pixels and never smaller than 420 x 600. It serves the host side of the
// "velmora/window_caption" channel.
class HostWindow : public QObject
{
    Q_OBJECT
public:
    explicit HostWindow(velmora::Messenger *hostEnd, QObject *parent = nullptr);
    ~HostWindow() override;

    QQuickWindow *window() const { return m_window.get(); }
    CaptionController &caption() { return m_caption; }

    void show();
    // Brings the window forward: restored when minimised, otherwise shown as it is, then raised.
    void bringForward();
    void toggleMaximized();

    static constexpr const char *kCaptionChannel = "velmora/window_caption";

private:
    void handleCaptionCall(const QByteArray &call, std::function<void(const QByteArray &)> reply);

    velmora::Messenger *m_messenger;
    std::unique_ptr<QQuickWindow> m_window;
    CaptionController m_caption;
};

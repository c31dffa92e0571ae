#pragma once

#include <QCborValue>
#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>
#include <functional>
#include <utility>

namespace velmora {
class Messenger;
}

// The application's end of the channels to the host program. Process-wide; attached once by the entry point.
class HostChannels : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool maximizeHover READ maximizeHover NOTIFY captionButtonStateChanged)
    Q_PROPERTY(bool maximizePressed READ maximizePressed NOTIFY captionButtonStateChanged)
public:
    static HostChannels &instance();

    void attach(velmora::Messenger *messenger);
    bool attached() const { return m_messenger != nullptr; }

    // Sends a call to the host; `onReply` (optional) receives the decoded result, or nothing on failure.
    void invoke(const QString &channel, const QString &method, const QCborValue &args,
                std::function<void(bool ok, const QCborValue &result)> onReply = {});

    // "velmora/window_caption": reports the maximise button's rectangle in physical pixels, or turns the
    // host's caption hit-testing off with a null rectangle.
    void setMaximizeButton(double x, double y, double w, double h);
    void clearMaximizeButton();

    bool maximizeHover() const { return m_hover; }
    bool maximizePressed() const { return m_pressed; }

    // The link this start was launched with (quillnest: argument), empty when none.
    QString initialLink() const { return m_initialLink; }
    void setInitialLinkFromArguments(const QStringList &arguments);

    static constexpr const char *kCaptionChannel = "velmora/window_caption";
    static constexpr const char *kAppLinksChannel = "velmora/app_links";

    // Who takes the links a later start of the program hands over (several at once when files were opened
    // together). `done` answers the later start once they are taken in: for files, a map with the "queued" and
    // "skipped" counts. Links that came before a sink was set are given to it when it is.
    using LinkSink = std::function<void(const QStringList &links, std::function<void(const QCborValue &)> done)>;
    void setLinkSink(LinkSink sink);
    // Handed-over links as the host delivers them (the channel's handler).
    void receiveLinks(const QStringList &links, std::function<void(const QCborValue &)> done);
    // "velmora/app_links" `quitting`: the quit has begun (it always runs to the end), so the host takes no more
    // hand-overs; their senders hand them to the next copy instead of to an application that is closing.
    void announceQuit();

signals:
    void captionButtonStateChanged();

private:
    LinkSink m_linkSink;
    QList<std::pair<QStringList, std::function<void(const QCborValue &)>>> m_waitingLinks;
    velmora::Messenger *m_messenger = nullptr;
    bool m_hover = false;
    bool m_pressed = false;
    QString m_initialLink;
};

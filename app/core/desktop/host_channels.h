#pragma once

#include <QCborValue>
#include <QObject>
#include <QString>
#include <functional>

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

signals:
    void captionButtonStateChanged();
    // A later start of the program handed this link over.
    void linkReceived(const QString &link);
    // A later start handed several links over at once (files opened together): they are taken together.
    void linksReceived(const QStringList &links);

private:
    velmora::Messenger *m_messenger = nullptr;
    bool m_hover = false;
    bool m_pressed = false;
    QString m_initialLink;
};

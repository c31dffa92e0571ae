/*
 * Exchanges encoded method calls with the other side of a messenger over two channels, one for the
 * caption's maximize button and one for links. attach stores the messenger and registers the
 * incoming handlers, while outgoing calls go through invoke. Incoming links go to the link sink,
 * or wait in a queue until setLinkSink supplies one, and each link message is answered through the
 * callback that travels with it. The start link from the command line is kept separately in
 * m_initialLink.
 */
#include "core/desktop/host_channels.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "entry_api.h"
#include "method_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QUrl>

namespace {

// Only the kind of link goes to the log: links can carry sign-in codes.
QString describeLink(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(not a link)");
    return url.scheme() + QStringLiteral("://") + url.host();
}

} // namespace

HostChannels &HostChannels::instance()
{
    return AppScope::instance().get<HostChannels>();
}

void HostChannels::attach(velmora::Messenger *messenger)
{
    m_messenger = messenger;
    // A null messenger is still stored, and invoke then reports failure instead of sending.
    if (!messenger)
        return;
    // Both handlers capture `this`, so this object must outlive the messenger's use of them.
    messenger->setHandler(QString::fromLatin1(kCaptionChannel),
                          [this](const QByteArray &bytes, velmora::Messenger::Reply reply) {
                              const auto call = velmora::codec::decodeCall(bytes);
                              if (!call.valid || call.method != QLatin1String("maximizeButtonState")) {
                                  reply(velmora::codec::encodeNotImplemented());
                                  return;
                              }
                              // Arguments that are not a map become an empty one, and missing keys
                              // read as false, so such a call counts as neither hovered nor
                              // pressed.
                              const QCborMap state = call.args.toMap();
                              const bool hover = state.value(QStringLiteral("hover")).toBool();
                              const bool pressed = state.value(QStringLiteral("pressed")).toBool();
                              // Repeated reports of the same state emit nothing. Both fields are
                              // set before the signal, so a listener sees a matching pair.
                              if (hover != m_hover || pressed != m_pressed) {
                                  m_hover = hover;
                                  m_pressed = pressed;
                                  emit captionButtonStateChanged();
                              }
                              reply(velmora::codec::encodeSuccess());
                          });
    messenger->setHandler(QString::fromLatin1(kAppLinksChannel),
                          [this](const QByteArray &bytes, velmora::Messenger::Reply reply) {
                              const auto call = velmora::codec::decodeCall(bytes);
                              QStringList links;
                              if (call.valid && call.method == QLatin1String("links") && call.args.isArray()) {
                                  for (const QCborValue &value : call.args.toArray()) {
                                      // Entries that are not strings are skipped. Even an empty
                                      // list is passed on, because the sender's answer depends on
                                      // the sink calling back.
                                      if (value.isString())
                                          links << value.toString();
                                  }
                                  logLine(QStringLiteral("AppLinks"),
                                          QStringLiteral("%1 links received together").arg(links.size()));
                              } else if (call.valid && call.method == QLatin1String("link") && call.args.isString()) {
                                  links << call.args.toString();
                                  logLine(QStringLiteral("AppLinks"),
                                          QStringLiteral("link received: ") + describeLink(links.first()));
                              } else {
                                  reply(velmora::codec::encodeNotImplemented());
                                  return;
                              }
                              // `reply` is captured by copy because the answer may come long after
                              // this handler has returned, when the links had to wait for a sink.
                              receiveLinks(links, [reply](const QCborValue &answer) {
                                  reply(velmora::codec::encodeSuccess(answer));
                              });
                          });
}

void HostChannels::setLinkSink(LinkSink sink)
{
    m_linkSink = std::move(sink);
    // With an empty sink, links that arrive later wait again.
    if (!m_linkSink)
        return;
    // The queue is emptied before the sink runs, so the loop walks its own list even if a call to
    // the sink leads to changes in the queue. Waiting links go out in order of arrival, each with
    // its own callback.
    const auto waiting = std::exchange(m_waitingLinks, {});
    for (const auto &[links, done] : waiting)
        m_linkSink(links, done);
}

void HostChannels::receiveLinks(const QStringList &links, std::function<void(const QCborValue &)> done)
{
    // Before link handling has started (the start link is still being handled) they wait, unanswered: the later
    // start is told only once they are in.
    if (!m_linkSink) {
        m_waitingLinks.append({links, std::move(done)});
        return;
    }
    m_linkSink(links, std::move(done));
}

void HostChannels::invoke(const QString &channel, const QString &method, const QCborValue &args,
                          std::function<void(bool, const QCborValue &)> onReply)
{
    if (!m_messenger) {
        // The callback runs before invoke returns in this case, so callers must not count on it
        // coming later.
        if (onReply)
            onReply(false, {});
        return;
    }
    velmora::Messenger::Reply reply;
    // Without a callback `reply` stays empty and the outcome of the call is not reported.
    if (onReply) {
        reply = [onReply](const QByteArray &bytes) {
            const auto decoded = velmora::codec::decodeReply(bytes);
            // Any status other than Ok arrives as false, whether the call failed or the method is
            // not implemented.
            onReply(decoded.status == velmora::codec::Status::Ok, decoded.result);
        };
    }
    m_messenger->send(channel, velmora::codec::encodeCall(method, args), reply);
}

void HostChannels::setMaximizeButton(double x, double y, double w, double h)
{
    QCborMap rect;
    rect.insert(QStringLiteral("x"), x);
    rect.insert(QStringLiteral("y"), y);
    rect.insert(QStringLiteral("w"), w);
    rect.insert(QStringLiteral("h"), h);
    invoke(QString::fromLatin1(kCaptionChannel), QStringLiteral("setMaximizeButton"), rect);
}

void HostChannels::announceQuit()
{
    // No callback is given, so quitting does not wait for an answer.
    invoke(QString::fromLatin1(kAppLinksChannel), QStringLiteral("quitting"), QCborValue(QCborValue::Null));
}

void HostChannels::clearMaximizeButton()
{
    // Uses the same method as setMaximizeButton, with null in place of the rectangle.
    invoke(QString::fromLatin1(kCaptionChannel), QStringLiteral("setMaximizeButton"), QCborValue(QCborValue::Null));
}

void HostChannels::setInitialLinkFromArguments(const QStringList &arguments)
{
    for (const QString &arg : arguments) {
        // URL schemes are case-insensitive, so "QuillNest:open" matches too. The first match wins
        // and later links are ignored; with no match m_initialLink keeps its value.
        if (arg.startsWith(QLatin1String("quillnest:"), Qt::CaseInsensitive)) {
            m_initialLink = arg;
            return;
        }
    }
}

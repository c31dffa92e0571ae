#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The toolkit's animation timer says this when a window's animation driver is stopped twice (Qt 6.4, under
// load): its own bookkeeping, nothing the views did.
inline bool isToolkitTimerNoise(const QString &message)
{
    return message.startsWith(QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running"));
}

// Collects every warning, critical and fatal message Qt logs while it lives (the GL context notices of the
// virtual display and the timer's noise excepted), passing each on to the handler that was installed before it.
// One at a time.
class MessageCollector
{
public:
    MessageCollector() { s_previous = qInstallMessageHandler(&MessageCollector::collect); s_messages.clear(); }
    ~MessageCollector() { qInstallMessageHandler(s_previous); }
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    const QStringList &messages() const { return s_messages; }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("GL context"))
            && !isToolkitTimerNoise(message))
            s_messages << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

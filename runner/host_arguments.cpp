#include "host_arguments.h"

#include <QStringDecoder>

QStringList decodeArguments(int argc, const char *const *argv, QStringList *problems)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (decoder.hasError()) {
            if (problems)
                problems->append(QStringLiteral("argument %1 is not valid UTF-8 and is passed on empty").arg(i));
            text.clear();
        }
        out.append(text);
    }
    return out;
}

QString linkToHandOver(const QStringList &arguments)
{
    const QString prefix = QString::fromLatin1(kUriScheme) + QLatin1Char(':');
    for (const QString &arg : arguments) {
        if (arg.startsWith(prefix, Qt::CaseInsensitive))
            return arg;
    }
    return arguments.value(0);
}

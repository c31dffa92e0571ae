/*
 * Decodes the raw arguments, and picks from the decoded ones what a second start passes on, as
 * addresses that no longer depend on its working folder.
 */
#include "host_arguments.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

QStringList decodeArguments(int argc, const char *const *argv, QStringList *problems)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        // Stateless makes a sequence cut off at the end of an argument count as an error, instead
        // of being held back for more input.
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

QStringList linksToHandOver(const QStringList &arguments, const QString &workingDir)
{
    const QString prefix = QString::fromLatin1(kUriScheme) + QLatin1Char(':');
    for (const QString &arg : arguments) {
        if (arg.startsWith(prefix, Qt::CaseInsensitive))
            return {arg};
    }
    QStringList links;
    for (const QString &arg : arguments) {
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')))
            continue;
        // "file:/…" and "https://…" are addresses already; anything else names a file.
        static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(//|/)"));
        // The slash after the colon is required, so "a:b.txt" counts as a file name and "file:/a"
        // as an address.
        if (address.match(arg).hasMatch()) {
            links << arg;
            continue;
        }
        const QString path = QDir::cleanPath(QDir(workingDir).absoluteFilePath(arg));
        links << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    return links;
}

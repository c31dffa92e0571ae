/*
 * Builds the address of a chapter's text from its arguments and the configured origin; the enum
 * overload only converts its variant to a token first.
 */
#include "core/network/chapter_cdn.h"

#include "core/network/service_endpoints.h"

#include <QUrl>

QString chapterCdnUrl(const QString &novelKey, int chapterNumber, const QString &variantToken)
{
    // encodeURIComponent keeps letters, digits and - _ . ! ~ * ' ( ); toPercentEncoding keeps - . _ ~ itself.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(novelKey, QByteArrayLiteral("!*'()")));
    // Key "a b", chapter 12 and token "ai" give "/chapters/a%20b/v-ai/00012.txt"; "web" gives
    // "/chapters/a%20b/00012.txt".
    const QString variant = variantToken == QLatin1String("web") ? QString() : QStringLiteral("v-") + variantToken + QLatin1Char('/');
    return ServiceEndpoints::chapterCdnOrigin() + QStringLiteral("/chapters/") + key + QLatin1Char('/') + variant
        + QString::number(chapterNumber).rightJustified(5, QLatin1Char('0')) + QStringLiteral(".txt");
}

QString chapterCdnUrl(const QString &novelKey, int chapterNumber, ContentVariant variant)
{
    return chapterCdnUrl(novelKey, chapterNumber, contentVariantToken(variant));
}

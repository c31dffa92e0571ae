/*
 * Converts chapter body variants to and from their text tokens and builds the matching query
 * parameters. Parsing compares against contentVariantToken, so each spelling lives in one place.
 */
#include "shared/utils/content_variant.h"

#include <QRegularExpression>

QString contentVariantToken(ContentVariant variant)
{
    switch (variant) {
    case ContentVariant::web:
        return QStringLiteral("web");
    case ContentVariant::webplus:
        return QStringLiteral("webplus");
    case ContentVariant::ai:
        return QStringLiteral("ai");
    }
    return QStringLiteral("web");
}

std::optional<ContentVariant> tryParseContentVariant(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    // A new variant must be added to this list too, or its token will not parse. The comparison is
    // case-sensitive: "AI" gives none.
    for (ContentVariant v : {ContentVariant::web, ContentVariant::webplus, ContentVariant::ai}) {
        if (contentVariantToken(v) == token)
            return v;
    }
    return std::nullopt;
}

ContentVariant contentVariantFromStored(const QString &token)
{
    return tryParseContentVariant(token).value_or(ContentVariant::web);
}

QMap<QString, QString> variantQuery(std::optional<ContentVariant> variant)
{
    if (!variant || *variant == ContentVariant::web)
        return {};
    static const QRegularExpression safeToken(QStringLiteral("^[a-z0-9_-]{1,16}$"));
    // For webplus the result is {"variant": "webplus"}; a token failing the pattern sends no
    // parameter, just as web does.
    const QString token = contentVariantToken(*variant);
    if (!safeToken.match(token).hasMatch())
        return {};
    return {{QStringLiteral("variant"), token}};
}

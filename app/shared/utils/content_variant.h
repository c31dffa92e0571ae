#pragma once

#include <QMap>
#include <QString>
#include <optional>

// The variants of a chapter body, in this order; the token (equal to the name) is what is stored with a body
// and sent to the service.
enum class ContentVariant { web, webplus, ai };

QString contentVariantToken(ContentVariant variant);
// None for an absent or empty token and for any text that is not exactly a token.
std::optional<ContentVariant> tryParseContentVariant(const QString &token);
// tryParse, or web.
ContentVariant contentVariantFromStored(const QString &token);
// The query parameters that request a body of the variant: none for web and for no variant; {"variant": token}
// when the token matches ^[a-z0-9_-]{1,16}$.
QMap<QString, QString> variantQuery(std::optional<ContentVariant> variant);

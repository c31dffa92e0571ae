#pragma once

#include "shared/utils/content_variant.h"

#include <QString>

// The address of a chapter's text on the chapter CDN: origin, "/chapters/", the novel key encoded as a URI
// component, "/", "v-<token>/" for every content variant but "web", the 1-based chapter number padded to
// five digits, ".txt". `variantToken` is the variant's stored token ("web", "webplus", "ai").
QString chapterCdnUrl(const QString &novelKey, int chapterNumber, const QString &variantToken);

// The same for a content variant (its stored token).
QString chapterCdnUrl(const QString &novelKey, int chapterNumber, ContentVariant variant);

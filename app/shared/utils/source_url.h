#pragma once

#include <QString>
#include <optional>

// The host of an address in lower case without a leading "www."; "" for an empty or unparsable address or one
// without a host.
QString sourceNameFromUrl(const QString &url);
// sourceNameFromUrl cut before its last "." (when that dot is not the first character).
QString shortSourceNameFromUrl(const QString &url);

// Site tests: the address's lower-cased host is the site's domain or a subdomain of it.
bool isNovelUpdatesUrl(const QString &url);
bool isWtrLabUrl(const QString &url);
bool isRoyalRoadUrl(const QString &url);
// One of the public-domain ebook and comic sites that offer whole books for download.
bool isEpubOnlySourceUrl(const QString &url);

// A wtr-lab address without a non-empty "service" query parameter gets service=web; anything else unchanged.
QString normalizeSourceUrl(const QString &url);
// A Royal Road fiction page: /fiction/<integer>/... with no "chapter" segment.
bool isRoyalRoadFictionPage(const QString &url);
// Whether the chapter-address pattern matches anywhere in the text.
bool looksLikeChapterUrl(const QString &url);
// The novel's index page derived from a chapter address; other addresses are returned unchanged.
QString novelIndexUrlFrom(const QString &url);

// The src of a line that is one image tag and nothing else, when it is an http, https or asset address.
std::optional<QString> chapterImageUrlFromLine(const QString &line);
// For an image of the welcome novel under "<cdnOrigin>/welcome_novel/img/", the bundled asset standing in for
// it: one part gives "assets/welcome_novel/img/<file>", a language folder and a file give
// "assets/welcome_novel/img/en/<file>"; an empty, "." or ".." part, or more parts, give none.
std::optional<QString> bundledFallbackForImageUrl(const QString &url, const QString &cdnOrigin);

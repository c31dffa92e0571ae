#pragma once

#include "features/glossary/domain/rule_pack.h"

#include <QUrl>

// A rule pack as a link of the application's scheme: "quillnest://rules?d=" and the pack's compact JSON,
// gzipped and in URL-safe base64 without padding; at most 1,800 characters. Reading is bounded: a payload
// over 1,800 characters is refused undecoded, and it may inflate to at most 512 KiB.
namespace RulePackLink {
inline constexpr int kMaxLength = 1800;
inline constexpr qsizetype kMaxInflated = 512 * 1024;

std::optional<QString> encode(const RulePack &pack);
RulePackParseResult decodePayload(const QString &payload);
// The first link in a text, as written.
std::optional<QString> firstIn(const QString &text);
// The text without its rule-pack links, blank runs tidied; unchanged when it holds none.
QString stripFrom(const QString &text);
bool matches(const QUrl &url);
std::optional<QString> payloadOf(const QUrl &url);
} // namespace RulePackLink

// Pack files: "ondrel-<slug>-<YYYY-MM-DD>.ondrelrules".
namespace RulePackFiles {
QString fileName(const RulePack &pack, const QDate &today);
QString slugify(const QString &name);
// A picked file as strict UTF-8 text, none when it cannot be read, is not UTF-8 or is over 1 MiB.
std::optional<QString> readFile(const QString &path);
} // namespace RulePackFiles

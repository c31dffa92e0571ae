#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Given by a caller that wants anchors and links carried through as navigation markers.
struct HtmlLinkScope
{
    QString docId;  // element anchors become docId + "#" + id
    // From an href (entity-decoded, trimmed) to the target to record, or nullopt to drop the link.
    std::function<std::optional<QString>(const QString &href)> resolve;
};

// From a picture's source (entity-decoded, trimmed) to the paragraph text that stands for it, or nullopt.
using HtmlImageCallback = std::function<std::optional<QString>(const QString &src)>;

// HTML or XHTML to plain paragraphs separated by "\n\n", by a fixed sequence of whole-text passes (no
// document tree), so unbalanced fragments convert like whole documents. Every pass is linear in the input.
// `checkpoint`, when given, is called between the passes and between paragraphs; a caller that must stop (a
// cancelled import) throws from it, so one huge document does not hold the stop up until it is converted.
QString htmlToPlain(const QString &html, const HtmlImageCallback &image = {}, const HtmlLinkScope *links = nullptr,
                    const std::function<void()> &checkpoint = {});

// The source of every img or image tag with a quoted src, xlink:href or href value, in document order.
QStringList imageSourcesOf(const QString &html);

// The thirteen named references, then decimal and lower-case-x hexadecimal ones; numbers naming marker
// characters are removed, numbers too large for a code point stay as written.
QString decodeHtmlEntities(const QString &text);

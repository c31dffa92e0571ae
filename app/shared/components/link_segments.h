#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include "shared/navigation/navigation_requests.h"

// Text with clickable web addresses and links of the application's own scheme.
struct LinkSegment {
    QString text;
    bool isLink = false;
    bool operator==(const LinkSegment &o) const { return text == o.text && isLink == o.isLink; }
    QString toString() const;
};
size_t qHash(const LinkSegment &segment, size_t seed = 0);
QDebug operator<<(QDebug debug, const LinkSegment &segment);

// Splits a text into plain and link segments. A link starts with "http://", "https://", "quillnest://" or
// "www." (any case) and runs to the next white space or "<"; trailing punctuation is cut off into a text
// segment of its own, except a closing parenthesis that balances an opening one inside the link.
QList<LinkSegment> parseLinkSegments(const QString &text);

// normalizeLinkUrl lives with the in-app browser's address rules (shared/navigation/navigation_requests.h).

// Rich text (HTML) for a Text item: plain segments escaped, links as anchors whose href is the link text,
// underlined in `underlineColor` when one is given (any colour form rich text reads, "#AARRGGBB" included).
QString linkSegmentsToRichText(const QList<LinkSegment> &segments, const QString &linkColor,
                               const QString &underlineColor = QString());

// Where each link lies in the shown text (the text as given: an escaped character or a line break is one
// position, as in the rich text's document), for the links' own screen-reader stops.
struct LinkStop {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};
QList<LinkStop> linkStops(const QList<LinkSegment> &segments);

// What a screen reader says for the text: the segments in order, each link preceded by "Link: " (fixed English,
// as the link's own text is an address).
QString linkSegmentsSpokenText(const QList<LinkSegment> &segments);

// The last component of a path split at "/" or "\".
QString pathFileName(const QString &path);
// The path without its last component and the separator before it ("" when there is no separator).
QString pathFolder(const QString &path);
// "folder/file" for the line that says where an exported file was saved; the file name alone at a root.
QString savedFileLocationLabel(const QString &path);

#pragma once

#include <QString>
#include <QUrl>
#include <QList>
#include <optional>
#include <stdexcept>

// One file an entry offers: its address and the media type as the feed gives it (parameters after ";" kept,
// empty when absent).
struct OpdsAcquisition {
    QUrl url;
    QString type;
};

// Page-by-page access to a comic: the resolved address that still holds "{pageNumber}" (and possibly
// "{maxWidth}"), and the number of pages (at least 1).
struct OpdsPageStream {
    QString urlTemplate;
    int count = 0;
};

struct OpdsEntry {
    QString id;
    QString title;
    std::optional<QString> author;
    std::optional<QString> summary;
    std::optional<QUrl> thumbnail;
    std::optional<QUrl> navigation;
    QList<OpdsAcquisition> acquisitions;
    std::optional<OpdsPageStream> pageStream;

    // The acquisition of the best-ranked type (first in document order among equals); none when no type ranks.
    std::optional<OpdsAcquisition> bestAcquisition() const;
    bool isDownloadable() const { return bestAcquisition().has_value() || pageStream.has_value(); }
    std::optional<QString> formatLabel() const;
    bool isNavigation() const { return acquisitions.isEmpty() && !pageStream && navigation.has_value(); }
};

struct OpdsFeed {
    QUrl url;
    QString title;
    QList<OpdsEntry> entries;
    std::optional<QUrl> next;
    std::optional<QUrl> searchDescription;
    std::optional<QString> searchTemplate;

    bool isNavigation() const;
};

// The text is not a catalogue feed (malformed, wrong root, too large, or missing the required members).
class NotOpdsFeed : public std::runtime_error
{
public:
    NotOpdsFeed() : std::runtime_error("NotOpdsFeed") {}
};

// The largest feed or description text read; catalogues page long lists, so anything beyond is refused.
inline constexpr qint64 kMaxOpdsFeedBytes = 16 * 1024 * 1024;

// OPDS 1 (Atom, elements by local name) or OPDS 2 (JSON), chosen by the first non-blank character. Every
// link is resolved against `base`; links that do not lead to an http(s) address are dropped. XML documents
// declaring a DTD are refused.
OpdsFeed parseOpdsFeed(const QString &text, const QUrl &base);
// The search template of an OpenSearch description: the first Url of an Atom type, else the first one.
std::optional<QString> parseOpenSearchTemplate(const QString &text, const QUrl &base);
// The template with every "{searchTerms}" replaced by the encoded terms (space as "+").
QUrl searchUri(const QString &searchTemplate, const QString &terms);
std::optional<int> opdsFormatRank(const QString &mediaType);
QString opdsFormatLabel(const QString &mediaType);

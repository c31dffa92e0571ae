#pragma once

#include "features/books/data/local_import_result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A local book's table of contents and links, resolved to (section, offset) in the stored section texts.
// Stored beside the book as a small JSON document, format version 1.

struct BookTocEntry
{
    QString title;
    int depth = 0;
    int section = 0;
    int offset = 0;
    bool operator==(const BookTocEntry &) const = default;
};

struct BookLink
{
    int start = 0;
    int end = 0;  // exclusive
    std::optional<int> section;
    std::optional<int> offset;
    std::optional<QString> url;  // exactly one of url and (section, offset)
    bool isNote = false;
    bool operator==(const BookLink &) const = default;
};

struct BookNav
{
    QList<BookTocEntry> toc;
    QMap<int, QList<BookLink>> links;  // sections without links have no key

    QJsonObject toJson() const;
    static std::optional<BookNav> fromJson(const QJsonValue &value);
    QList<BookLink> linksIn(int section) const { return links.value(section); }
    bool operator==(const BookNav &) const = default;
};

bool hasUrlScheme(const QString &target);
bool isKeptExternalTarget(const QString &target);

// blockOffsets: per section, per block, where the block's contribution starts in the stored section text,
// or -1 for a block that contributes nothing. Returns nullopt when there is neither a TOC nor a link.
std::optional<BookNav> resolveBookNav(const QList<QList<int>> &blockOffsets,
                                      const QList<QList<LocalImportBlock>> &blocks,
                                      const QStringList &sectionTexts, const QStringList &sectionTitles,
                                      const QList<LocalTocEntry> &toc);

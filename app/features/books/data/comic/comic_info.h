#pragma once

#include <QString>

#include <optional>

// The metadata of a comic's ComicInfo.xml. Texts are trimmed and never empty.
struct ComicInfo
{
    std::optional<QString> title, series, number, writer, summary;
    bool manga = false;
    std::optional<int> frontCover;

    // "Series #Number: Title" with the parts present; the title alone when there is no series or number.
    std::optional<QString> displayTitle() const;
    bool operator==(const ComicInfo &) const = default;
};

// Nothing for malformed XML or another root element. No DTD or entity is loaded.
std::optional<ComicInfo> parseComicInfo(const QString &xml);

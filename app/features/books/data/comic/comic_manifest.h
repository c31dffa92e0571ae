#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

enum class ComicReadingMode { leftToRight, rightToLeft, vertical };
// The id stored in comic.json: "ltr", "rtl" or "vertical".
QString comicReadingModeId(ComicReadingMode mode);
// leftToRight for an unknown id or none.
ComicReadingMode comicReadingModeFromId(const std::optional<QString> &id);

struct ComicChapterMark
{
    QString title;
    int start = 0;
    bool operator==(const ComicChapterMark &) const = default;
};

struct ComicPageSize
{
    int width = 0;
    int height = 0;
    bool operator==(const ComicPageSize &) const = default;
};

// A key of comic.json holding a value of the wrong kind.
class ComicManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The page list, sizes, chapters, reading mode and summary of a stored comic (comic.json in its directory).
struct ComicManifest
{
    QStringList pages;  // "<book key>/pages/<n>.<ext>", relative to the books directory; never empty
    QList<std::optional<ComicPageSize>> sizes;  // may be shorter than pages in a damaged file
    QList<ComicChapterMark> chapters;
    ComicReadingMode mode = ComicReadingMode::leftToRight;
    std::optional<QString> summary;

    QJsonObject toJson() const;
    // Nothing when "pages" is missing or empty; ComicManifestError when a key holds the wrong kind of value.
    static std::optional<ComicManifest> fromJson(const QJsonObject &json);
    QCoro::Task<> save(QString bookKey) const;
    // Nothing for a missing or unreadable file.
    static QCoro::Task<std::optional<ComicManifest>> load(QString bookKey);

    std::optional<ComicChapterMark> chapterAt(int page) const;
    // Height ÷ width of a page, 1.54 when unknown.
    double aspectOf(int page) const;
    ComicManifest copyWith(ComicReadingMode newMode) const;
    // The absolute path of a page, or nothing when the stored path would lead outside the book's directory.
    std::optional<QString> pagePath(const QString &bookKey, int page) const;
    bool operator==(const ComicManifest &) const = default;
};

inline constexpr double kComicUnknownAspect = 1.54;

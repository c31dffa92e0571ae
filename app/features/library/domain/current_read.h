#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The novel or book read most recently, with what the continue-reading pill and the featured shelf card show.
struct CurrentRead
{
    bool isBook = false;
    QString key;
    QString title;
    QString author;
    QDateTime lastReadAt;
    double fraction = 0.0; // 0..1 through the whole item
    double scroll = 0.0;   // 0..1 within the chapter or section
    int position = 0;      // chapter or section index
    int total = 0;         // chapter or section count
    std::optional<QString> coverUrl;
    std::optional<QString> cdnCoverUrl;
    std::optional<QString> customCoverAbsPath;
    QString format;
    QString source;
    std::optional<QString> customCoverPath;

    bool isComic() const;
    // Equal when every field but the last-read time is equal, fraction and scroll to the nearest half percent.
    bool operator==(const CurrentRead &other) const;
    bool operator!=(const CurrentRead &other) const { return !(*this == other); }
};
size_t qHash(const CurrentRead &value, size_t seed = 0);

// (index + scroll) / count clamped to 0..1; 0 for a count below 1.
double readFraction(qint64 index, qint64 count, double scroll);
// Exactly "cbz", "cbt" and "cbr" (stored names are lower case; the test is exact). The book record uses it too.
bool isComicFormat(const QString &format);

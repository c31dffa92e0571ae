#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// One chapter of an audiobook, in milliseconds from the start of the book; end is -1 while unknown.
struct AudiobookChapter
{
    QString title;
    qint64 startMs = 0;
    qint64 endMs = -1;
    bool operator==(const AudiobookChapter &) const = default;
    QString toString() const;
};

struct AudiobookCover
{
    QByteArray bytes;
    QString mimeType;  // always holds a "/"
};

// What a probe learns about an audio file; `chapters` are normalised and never empty, `totalMs` > 0.
struct AudiobookInfo
{
    std::optional<QString> title;
    std::optional<QString> author;
    qint64 totalMs = 0;
    QList<AudiobookChapter> chapters;
    std::optional<AudiobookCover> cover;
};

// The one failure a probe reports to be shown: "cannot open: …", "unreadable: …", "not MPEG layer III: …" or
// "no playable length".
class AudiobookProbeException : public std::runtime_error
{
public:
    explicit AudiobookProbeException(const QString &message)
        : std::runtime_error(("AudiobookProbeException: " + message).toStdString()), message(message)
    {
    }
    QString message;
};

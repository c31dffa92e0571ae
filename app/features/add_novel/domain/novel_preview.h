#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// A web novel as the service describes it before it is in the library. An immutable value: the add-novel flow
// shows and stores it, and every answer that describes a novel (parsed pages, browse pages, refreshed
// metadata) is read into it by the same reader.
class NovelPreview
{
public:
    NovelPreview() = default;

    // Reads an answer object. For each field the keys are tried in order and a null value counts as absent.
    // Throws JsonTypeError for a value of the wrong JSON type; there is never a partial record.
    static NovelPreview fromJson(const QJsonObject &json);

    const QString &novelKey() const { return m_novelKey; }
    const QString &title() const { return m_title; }
    const QString &author() const { return m_author; }
    const QString &coverUrl() const { return m_coverUrl; }
    qint64 chapterCount() const { return m_chapterCount; }
    const QString &sourceUrl() const { return m_sourceUrl; }
    // Never the empty text when read from JSON.
    const std::optional<QString> &cdnCoverUrl() const { return m_cdnCoverUrl; }
    const std::optional<QString> &synopsis() const { return m_synopsis; }
    const QStringList &tags() const { return m_tags; }
    const QString &status() const { return m_status; }
    // Absent differs from an empty list.
    const std::optional<QStringList> &variants() const { return m_variants; }
    const std::optional<QString> &defaultVariant() const { return m_defaultVariant; }
    std::optional<bool> aiEnabled() const { return m_aiEnabled; }
    std::optional<qint64> unlockCount() const { return m_unlockCount; }

    // A copy with the given fields replaced. `cdnCoverUrl` given as std::optional<QString>() clears it;
    // not given (the outer none) keeps it.
    NovelPreview copyWith(std::optional<qint64> chapterCount = std::nullopt,
                          std::optional<std::optional<QString>> cdnCoverUrl = std::nullopt) const;

    bool operator==(const NovelPreview &) const = default;
    size_t hash() const;
    // "NovelPreview(novelKey: k, title: t, ...)" for log lines; absent values print as null.
    QString toString() const;

private:
    QString m_novelKey;
    QString m_title;
    QString m_author;
    QString m_coverUrl;
    qint64 m_chapterCount = 0;
    QString m_sourceUrl;
    std::optional<QString> m_cdnCoverUrl;
    std::optional<QString> m_synopsis;
    QStringList m_tags; // implicitly shared: copies share the storage
    QString m_status = QStringLiteral("ongoing");
    std::optional<QStringList> m_variants;
    std::optional<QString> m_defaultVariant;
    std::optional<bool> m_aiEnabled;
    std::optional<qint64> m_unlockCount;
};

inline size_t qHash(const NovelPreview &preview, size_t seed = 0)
{
    return preview.hash() ^ seed;
}

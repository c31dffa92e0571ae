#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <memory>

class AppScope;
class QObject;

// What the novel page's quick links read of the comments and alternate-sources areas. Those areas fill this
// seam once they exist; until then a novel has no loaded comments and no alternates, so the page shows the
// Discussions chip without a badge and no "Other sources" chip.
struct NovelCommentCount {
    int count = 0;   // comments loaded (the first page unless more pages were loaded)
    bool more = false;
    bool operator==(const NovelCommentCount &) const = default;
};

// One other source of the same work, as the service lists it.
struct NovelAlternate {
    QString novelKey;
    QString host;
    QString sourceUrl;
    QString title;
    int chapterCount = 0;
    bool stale = false;
    std::optional<QString> displayName;
    std::optional<QString> faviconUrl;
    std::optional<QString> primaryColor;
    std::optional<QString> language;
    std::optional<QString> sourceStatus;
    std::optional<QString> coverUrl;
    std::optional<QString> cdnCoverUrl;
    QString status = QStringLiteral("ongoing");
    std::optional<QDateTime> lastChecked; // local time

    // Texts trimmed (a blank optional text is none, a blank status "ongoing"), "chapter_count" cut to an
    // integer, "stale" only for the literal true, "last_checked" read as ISO 8601. A value of the wrong JSON
    // type throws JsonTypeError.
    static NovelAlternate fromJson(const QJsonObject &json);
    // The name shown for the source everywhere.
    QString label() const { return displayName.value_or(host); }
    bool isBroken() const { return sourceStatus == QStringLiteral("broken"); }
    bool operator==(const NovelAlternate &) const = default;
    QString toString() const;
};

// The service's answer for one novel: the work's id and the other sources, in the service's order.
struct NovelAlternates {
    std::optional<QString> workId;
    QList<NovelAlternate> alternates;
    bool operator==(const NovelAlternates &) const = default;
};

class NovelQuickLinkSources
{
public:
    virtual ~NovelQuickLinkSources() = default;
    static NovelQuickLinkSources &instance();
    static std::unique_ptr<NovelQuickLinkSources> create(AppScope &);

    // The novel's own comment thread (no chapter).
    virtual QCoro::Task<NovelCommentCount> commentCount(QString novelKey);
    // The novel's alternate sources; empty for keys the service does not sync.
    virtual QCoro::Task<QList<NovelAlternate>> alternates(QString novelKey);
    // Opens the alternate sources sheet over `context`.
    virtual void showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex, const QString &fromHost,
                                           const QString &title, const QString &novelKey);
};

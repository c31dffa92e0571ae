#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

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

struct NovelAlternate {
    int chapterCount = 0;
    QString sourceStatus;
    bool isBroken() const { return sourceStatus == QLatin1String("broken"); }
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

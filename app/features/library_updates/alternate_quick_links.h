#pragma once

#include "features/novel/page/data/novel_quick_links.h"

// The novel page's "Other sources": the service's alternates and the sheet that lists them (the composition
// root serves them beside the comment count).
class AlternateQuickLinkSources : public NovelQuickLinkSources
{
public:
    QCoro::Task<QList<NovelAlternate>> alternates(QString novelKey) override;
    void showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex, const QString &fromHost,
                                   const QString &title, const QString &novelKey) override;
};

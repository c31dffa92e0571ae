/*
 * Fetches a novel's alternates from AlternatesService for the novel page, and opens the sheet that
 * lists them through a small piece of inline QML.
 */
#include "features/library_updates/alternate_quick_links.h"

#include "features/library_updates/alternates_service.h"
#include "shared/components/qml_opener.h"

// novelKey is taken by value so that it lives in the coroutine's frame across the await. A failed
// fetch is not caught here: its exception reaches whoever awaits this task.
QCoro::Task<QList<NovelAlternate>> AlternateQuickLinkSources::alternates(QString novelKey)
{
    auto fetching = AlternatesService::instance().fetch(novelKey);
    const NovelAlternates answer = co_await fetching;
    co_return answer.alternates;
}

void AlternateQuickLinkSources::showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex,
                                                          const QString &fromHost, const QString &title,
                                                          const QString &novelKey)
{
    // context travels as a plain QObject pointer, which does not keep the object alive.
    const QVariantMap args{{QStringLiteral("controller"), QVariant::fromValue(context)},
                           {QStringLiteral("novelKey"), novelKey},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("fromHost"), fromHost},
                           {QStringLiteral("chapterCount"), chapterCount},
                           {QStringLiteral("lastIndex"), lastIndex}};
    callQmlOpener(args, "velmoraAlternateSourcesOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.LibraryUpdates\nQtObject {\n"
                                    "  function open(host, args) { AlternateSourcesSheets.show(host, args) }\n}\n"),
                  "open", QStringLiteral("AlternateSources"));
}

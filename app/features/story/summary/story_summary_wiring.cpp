/*
 * Fills the open hook of the AI sheet's summary row: the chapter's details go into a context map,
 * and a small QML object made from a string passes them on to the summary sheet.
 */
#include "features/story/summary/story_summary_wiring.h"

#include "core/logging/log.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "shared/components/qml_opener.h"

#include <QQuickItem>

void installStorySummary()
{
    AiSheetSummaryRow::instance().open = [](QQuickItem *host, const QString &novelKey, int chapterIdx,
                                            const QString &chapterTitle, const QString &chapterText) {
        // Over the reader the AI sheet stands on a surface made in C++: the opener finds the view above it.
        const QVariantMap context{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(host)},
                                  {QStringLiteral("novelKey"), novelKey},
                                  {QStringLiteral("chapterIdx"), chapterIdx},
                                  {QStringLiteral("chapterTitle"), chapterTitle},
                                  {QStringLiteral("chapterText"), chapterText}};
        // The QML text is only checked when it runs: the names after "c." must match the keys of
        // the map above, and "open" must match the function's name. A false result is logged and
        // nothing else happens.
        if (!callQmlOpener(context, "velmoraChapterSummaryOpener",
                           QByteArrayLiteral("import QtQml\nimport Velmora.Story.Summary\nQtObject {\n"
                                             "  function open(host, c) {\n"
                                             "    StorySummarySheets.showAiSummarySheet(host, c.chapterIdx, c.chapterTitle,\n"
                                             "      c.chapterText, c.novelKey)\n  }\n}\n"),
                           "open", QStringLiteral("AiSummary")))
            logLine(QStringLiteral("AiSummary"), QStringLiteral("no window to open the summary sheet over"));
    };
}

#include "features/story/summary/story_summary_wiring.h"

#include "features/ai/presentation/ai_sheet_model.h"
#include "shared/components/qml_opener.h"

void installStorySummary()
{
    AiSheetSummaryRow::instance().open = [](QQuickItem *host, const QString &novelKey, int chapterIdx,
                                            const QString &chapterTitle, const QString &chapterText) {
        const QVariantMap context{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(host)},
                                  {QStringLiteral("novelKey"), novelKey},
                                  {QStringLiteral("chapterIdx"), chapterIdx},
                                  {QStringLiteral("chapterTitle"), chapterTitle},
                                  {QStringLiteral("chapterText"), chapterText}};
        callQmlOpener(context, "velmoraChapterSummaryOpener",
                      QByteArrayLiteral("import QtQml\nimport Velmora.Story.Summary\nQtObject {\n"
                                        "  function open(host, c) {\n"
                                        "    StorySummarySheets.showAiSummarySheet(host, c.chapterIdx, c.chapterTitle,\n"
                                        "      c.chapterText, c.novelKey)\n  }\n}\n"),
                      "open", QStringLiteral("AiSummary"));
    };
}

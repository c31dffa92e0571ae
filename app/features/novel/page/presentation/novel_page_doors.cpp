/*
 * Keeps one process-wide table from door name to QML opener, and gives QML the synopsis rules by
 * way of shared helpers.
 */
#include "features/novel/page/presentation/novel_page_doors.h"

#include "features/novel/page/domain/novel_page_rules.h"
#include "shared/utils/text_utils.h"

QHash<QString, QUrl> &NovelPageDoors::doors()
{
    static QHash<QString, QUrl> table;
    return table;
}

void NovelPageDoors::setDoor(const QString &name, const QUrl &opener)
{
    doors().insert(name, opener);
}

QUrl NovelPageDoors::door(const QString &name)
{
    // A name without an opener gives an empty URL, which `has` reports as no door.
    return doors().value(name);
}

QString NovelPageRulesQml::cleanSynopsis(const QString &synopsis, const QString &translated)
{
    return translated.isEmpty() ? stripHtml(synopsis) : translated;
}

bool NovelPageRulesQml::synopsisNeedsToggle(const QString &cleanText)
{
    return NovelPage::synopsisNeedsToggle(cleanText);
}

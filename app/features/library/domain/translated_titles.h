#pragma once

#include "core/database/tables/generated/novels_table.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One stored title translation with what decides whether it is shown.
struct TranslatedTitleRow
{
    QString novelKey;
    QString translation;        // content_text
    QString sourceHash;         // may be empty
    QString sourceTitle;        // novels.title
    std::optional<QString> customTitle;
    std::optional<bool> translateMetadata;
    bool autoTranslate = false;
};

// The whitespace-collapsed, trimmed text's SHA-1 (UTF-8), first 16 hex digits; "" for empty text.
QString aiSourceHash(const QString &text);
// Novel key -> translated title, for the rows whose translation is on, whose novel has no custom title, whose
// texts are not blank and whose hash (when stored) still matches the source title. A later row wins.
QHash<QString, QString> translatedTitleMap(const QList<TranslatedTitleRow> &rows);
// One stored chapter title translation with the chapter it belongs to.
struct TranslatedChapterTitleRow
{
    int chapterIdx = -1;
    QString translation;   // content_text
    QString sourceHash;    // may be empty
    QString chapterTitle;  // chapters.title
    std::optional<QString> customTitle;
};
// Chapter index -> translated title, for the rows whose chapter has no custom title, whose translation and
// chapter title are not empty and whose hash (when stored) still matches the chapter's title. A later row wins.
QHash<int, QString> translatedChapterTitleMap(const QList<TranslatedChapterTitleRow> &rows);

// The translated title when the map has one, else the display title.
QString shownNovelTitle(const QHash<QString, QString> &translated, const NovelLocal &novel);

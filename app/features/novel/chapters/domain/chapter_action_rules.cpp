/*
 * Decides which actions a chapter offers and what a closed rename dialog asks for. Both answers
 * depend on the arguments alone, so nothing is stored or changed here; the caller carries out the
 * result.
 */
#include "features/novel/chapters/domain/chapter_action_rules.h"

bool isWebNovelChapterKey(const QString &key)
{
    return !key.startsWith(QLatin1String("book:")) && !key.startsWith(QLatin1String("local:"));
}

QList<ChapterActionEntry> chapterActionEntries(const QString &key, int idx, int chapterCount, bool read)
{
    QList<ChapterActionEntry> out;
    if (read)
        out << ChapterActionEntry{QStringLiteral("toggle"), QStringLiteral("libraryChapterMarkUnread"), QStringLiteral("remove_done"), {}, true};
    else
        out << ChapterActionEntry{QStringLiteral("toggle"), QStringLiteral("libraryChapterMarkRead"), QStringLiteral("check_circle"), {}, true};
    // Indices are zero-based: at index 0 nothing comes before.
    if (idx >= 1)
        out << ChapterActionEntry{QStringLiteral("previous"), QStringLiteral("libraryChapterMarkPreviousRead"), QStringLiteral("done_all"), {}, true};
    // With 10 chapters, index 8 still gets this entry and index 9 does not.
    if (chapterCount > 0 && idx < chapterCount - 1)
        out << ChapterActionEntry{QStringLiteral("rest"), QStringLiteral("libraryChapterMarkRestUnread"), QStringLiteral("playlist_remove"), {}, true};
    out << ChapterActionEntry{QStringLiteral("rename"), QStringLiteral("libraryChapterRename"), QStringLiteral("drive_file_rename_outline"), {}, false};
    if (isWebNovelChapterKey(key)) {
        out << ChapterActionEntry{QStringLiteral("reload"), QStringLiteral("readerReloadChapter"), QStringLiteral("refresh"),
                                  QStringLiteral("readerReloadChapterHint"), false};
        out << ChapterActionEntry{QStringLiteral("report"), QStringLiteral("readerReportChapter"), QStringLiteral("flag"),
                                  QStringLiteral("readerReportChapterHint"), false};
    }
    return out;
}

RenameOutcome renameOutcome(const std::optional<QString> &result, bool hasCustomTitle, const QString &titleShown)
{
    if (!result)
        return {};
    const QString text = result->trimmed();
    // Blank text asks for the custom title to be removed, which means something only when there is
    // one.
    if (text.isEmpty())
        return hasCustomTitle ? RenameOutcome{RenameOutcome::Kind::clear, {}} : RenameOutcome{};
    // Confirming the dialog unedited must not turn the shown title into a custom one. With a
    // custom title already set, the same text is simply stored again.
    if (!hasCustomTitle && text == titleShown)
        return {};
    return RenameOutcome{RenameOutcome::Kind::store, text};
}

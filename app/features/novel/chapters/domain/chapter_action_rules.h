#pragma once

#include <QList>
#include <QString>
#include <optional>

// A chapter of a web novel: not a book ("book:") and not a local novel ("local:"). Only those can be reloaded
// from the service or reported.
bool isWebNovelChapterKey(const QString &key);

// One entry of a chapter's actions, in the order shown.
struct ChapterActionEntry {
    QString id;       // "toggle", "previous", "rest", "rename", "reload", "report"
    QString labelKey; // catalogue key
    QString icon;
    QString hintKey;  // catalogue key of the faint second line, "" for none
    bool marks = false; // the read-mark entries, set apart from the others by a divider
    bool operator==(const ChapterActionEntry &) const = default;
};
// "Mark all previous" needs a chapter before this one; "this and later" needs one after it.
QList<ChapterActionEntry> chapterActionEntries(const QString &key, int idx, int chapterCount, bool read);

// What a closed rename dialog asks for. `result` is none when it was cancelled.
struct RenameOutcome {
    enum class Kind { nothing, clear, store };
    Kind kind = Kind::nothing;
    QString title;
    bool operator==(const RenameOutcome &) const = default;
};
RenameOutcome renameOutcome(const std::optional<QString> &result, bool hasCustomTitle, const QString &titleShown);

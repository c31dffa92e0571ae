#pragma once

#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/value.h"

#include <QString>
#include <QStringList>
#include <optional>

// The customise sheet's rules: what it starts from, what a save stores, and how tags are added. The source
// columns of a novel are never changed; an override equal to its source value is stored as no override.
namespace NovelCustomizeRules {

struct Draft {
    QString title;
    QString author;
    QString synopsis;
    QString status;
    QStringList tags;
};

// The display values of the row (custom when set, else source); custom tags when the row has a custom list,
// even an empty one.
Draft initialDraft(const NovelLocal &row);

struct Overrides {
    Value<QString> title;
    Value<QString> author;
    Value<QString> synopsis;
    Value<QString> status;
    Value<QStringList> tags;
};
// Every text override is the trimmed text, or cleared when that is empty or equals the source; status and
// tags are cleared when they equal the source (tags in the same order).
Overrides overridesFor(const NovelLocal &row, const Draft &draft);

// The trimmed text differs from the source value (the reset links show then).
bool textDiffers(const QString &edited, const QString &source);

// The tag list after adding the typed text: none when nothing is added (blank, or already there in any
// letter case); the text is added trimmed, in the case typed.
std::optional<QStringList> withTag(const QStringList &tags, const QString &typed);
// Every entry equal to the tag removed.
QStringList withoutTag(const QStringList &tags, const QString &tag);

} // namespace NovelCustomizeRules

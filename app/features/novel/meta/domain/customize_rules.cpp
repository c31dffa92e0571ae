/*
 * Turns a novel row into editable text and turns the edited text back into overrides. initialDraft
 * fills the draft from the displayed values and overridesFor compares the result with the source
 * columns, so both work on the same row.
 */
#include "features/novel/meta/domain/customize_rules.h"

#include "shared/utils/novel_utils.h"

namespace NovelCustomizeRules {

Draft initialDraft(const NovelLocal &row)
{
    Draft d;
    d.title = NovelDisplay::displayTitle(row);
    d.author = NovelDisplay::displayAuthor(row);
    d.synopsis = NovelDisplay::displaySynopsis(row);
    d.status = NovelDisplay::displayStatus(row);
    d.tags = row.customTags ? *row.customTags : row.tags;
    return d;
}

namespace {
// With source "Dune", the edits " Dune " and "" both give null, while " Dune 2 " gives "Dune 2".
Value<QString> textOverride(const QString &edited, const QString &source)
{
    const QString trimmed = edited.trimmed();
    if (trimmed.isEmpty() || trimmed == source)
        return Value<QString>::null();
    return Value<QString>(trimmed);
}
} // namespace

Overrides overridesFor(const NovelLocal &row, const Draft &draft)
{
    Overrides o;
    o.title = textOverride(draft.title, row.title);
    o.author = textOverride(draft.author, row.author);
    o.synopsis = textOverride(draft.synopsis, row.synopsis);
    o.status = draft.status == row.status ? Value<QString>::null() : Value<QString>(draft.status);
    o.tags = draft.tags == row.tags ? Value<QStringList>::null() : Value<QStringList>(draft.tags);
    return o;
}

// Unlike textOverride, blank text counts as different here: against the source "Dune" an empty
// field differs, although saving it stores no override.
bool textDiffers(const QString &edited, const QString &source)
{
    return edited.trimmed() != source;
}

std::optional<QStringList> withTag(const QStringList &tags, const QString &typed)
{
    const QString tag = typed.trimmed();
    if (tag.isEmpty())
        return std::nullopt;
    for (const QString &existing : tags) {
        // With "Action" in the list, typing " action " adds nothing.
        if (existing.toLower() == tag.toLower())
            return std::nullopt;
    }
    QStringList next = tags;
    next.append(tag);
    return next;
}

QStringList withoutTag(const QStringList &tags, const QString &tag)
{
    QStringList next = tags;
    next.removeAll(tag);
    return next;
}

} // namespace NovelCustomizeRules

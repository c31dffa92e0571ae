/*
 * Chooses the sound effect that goes before a paragraph and the ambient track that suits a scene.
 * The budget object carries the number and place of the granted effects from one call to the next,
 * so one object has to serve a whole chapter. The scene functions keep no such state and answer
 * from their arguments and fixed tables alone.
 */
#include "features/ambience/domain/cue_budget.h"

#include <QHash>
#include <QRegularExpression>

std::optional<QString> CueBudget::cueBefore(bool sceneBreak, const QList<SoundCue> &cues, int paragraphIdx)
{
    const int spoken = paragraphIdx - 1;
    // With the last effect at paragraph 3, paragraph 6 is refused (6 − 3 = 3) and paragraph 7
    // passes. The far negative starting value lets the first effect through at once.
    if (used >= kMaximumCues || spoken - lastCueParagraph < kMinimumGap)
        return std::nullopt;
    std::optional<QString> effect;
    for (const SoundCue &cue : cues) {
        if (cue.p == spoken) {
            effect = cue.sfx;
            break;
        }
    }
    if (!effect && sceneBreak)
        effect = QStringLiteral("whoosh");
    if (effect) {
        ++used;
        lastCueParagraph = spoken;
    }
    return effect;
}

bool isSceneBreak(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression marks(QStringLiteral("^[*\\-~=_#\u25c6\u25c7\u25cf\u25cb\u2022\u00b7\u2726\u2727\u2756]{3,}$"));
    QString rest = text;
    // Blanks go from the middle too, so "* * *" becomes "***" and matches.
    rest.remove(blanks);
    return rest.size() >= 1 && rest.size() <= 12 && marks.match(rest).hasMatch();
}

std::optional<QString> sceneTrackFor(const QString &setting)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("rain"), QStringLiteral("rain")},        {QStringLiteral("storm"), QStringLiteral("rain")},
        {QStringLiteral("forest"), QStringLiteral("forest")},    {QStringLiteral("night"), QStringLiteral("breeze")},
        {QStringLiteral("river"), QStringLiteral("breeze")},     {QStringLiteral("ocean"), QStringLiteral("breeze")},
        {QStringLiteral("cave"), QStringLiteral("cave")},        {QStringLiteral("temple"), QStringLiteral("cave")},
        {QStringLiteral("fire"), QStringLiteral("fireplace")},   {QStringLiteral("tavern"), QStringLiteral("fireplace")},
        {QStringLiteral("wind"), QStringLiteral("wind")},        {QStringLiteral("snow"), QStringLiteral("wind")},
        {QStringLiteral("battle"), QStringLiteral("wind")},
    };
    const auto it = table.constFind(setting);
    return it == table.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> sceneTrackAt(const QList<SceneCue> &scenes, int paragraphIdx)
{
    const SceneCue *current = nullptr;
    // The list need not be sorted: with scenes at 9, 2 and 5, paragraph 6 gets the one at 5.
    for (const SceneCue &scene : scenes)
        if (scene.p <= paragraphIdx && (!current || scene.p >= current->p))
            current = &scene;
    // A scene without a track gives none; the search does not fall back to an earlier scene.
    return current ? sceneTrackFor(current->setting) : std::nullopt;
}

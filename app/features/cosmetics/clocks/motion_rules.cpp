/*
 * Turns settings, memory and remembered drops into start values, ceilings and cache budgets,
 * without keeping any state. A stored drop passes through fromJson, then holds decides whether it
 * still binds: if so the start function uses it as it is, otherwise one step higher, and the
 * ceiling caps both. The toJsonText methods write what fromJson reads, so member names, level
 * names and date format must stay in step.
 */
#include "features/cosmetics/clocks/motion_rules.h"

#include "core/config/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

QString nameEffectLevelName(NameEffectLevel level)
{
    switch (level) {
    case NameEffectLevel::still: return QStringLiteral("still");
    case NameEffectLevel::lite: return QStringLiteral("lite");
    case NameEffectLevel::full: return QStringLiteral("full");
    }
    return QStringLiteral("still");
}

// Compares against the names that are written, so both directions agree. The match is exact:
// "Full" gives none.
std::optional<NameEffectLevel> nameEffectLevelFromName(const QString &name)
{
    for (NameEffectLevel level : {NameEffectLevel::still, NameEffectLevel::lite, NameEffectLevel::full})
        if (nameEffectLevelName(level) == name)
            return level;
    return std::nullopt;
}

namespace {

// A member that must be text when present; missing reads as "".
QString textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Only a missing member is undefined; an explicit JSON null is present, is not text and
    // therefore throws.
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        throw StoredDropError(QStringLiteral("stored \"%1\" is not text").arg(key).toStdString());
    return value.toString();
}

// Tries the form with milliseconds first, as utcText writes it, then the plain ISO form. Empty or
// unreadable text gives none, which makes the caller discard the whole drop.
std::optional<QDateTime> parseAt(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

QString utcText(const QDateTime &at)
{
    // UTC keeps the stored moment the same when the machine's time zone changes between runs.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// A remembered drop as stored: the level or rate first, then when and in which version.
QString dropText(const QJsonObject &object, const QString &first)
{
    // QJsonObject does not keep insertion order, so the wanted order is handed over separately.
    return QString::fromUtf8(OrderedJson::write(object, {first, QStringLiteral("at"), QStringLiteral("v")}));
}

bool holds(const QDateTime &at, const QString &storedVersion, const QString &version, const QDateTime &now)
{
    // The limit is exclusive: 604,799 seconds still hold, 604,800 do not. A different version ends
    // the hold at once, whatever the age.
    return at.secsTo(now) < kDropHoldSeconds && storedVersion == version;
}

} // namespace

std::optional<StoredNameEffectLevel> StoredNameEffectLevel::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // All three texts are read before any is judged, so a wrongly typed "v" throws even when the
    // level name is unknown.
    const QString levelText = textMember(object, QStringLiteral("level"));
    const QString atText = textMember(object, QStringLiteral("at"));
    const QString v = textMember(object, QStringLiteral("v"));
    const std::optional<NameEffectLevel> level = nameEffectLevelFromName(levelText);
    const std::optional<QDateTime> at = parseAt(atText);
    if (!level || !at)
        return std::nullopt;
    return StoredNameEffectLevel{*level, *at, v};
}

QString StoredNameEffectLevel::toJsonText() const
{
    const QJsonObject object{{QStringLiteral("level"), nameEffectLevelName(level)},
                             {QStringLiteral("at"), utcText(at)},
                             {QStringLiteral("v"), v}};
    return dropText(object, QStringLiteral("level"));
}

// The order of the checks decides: a disabled feature or the off mode gives none before any reason
// for still is considered, and memory counts only when none of those applies.
std::optional<NameEffectLevel> deviceCeiling(const NameEffectEnvironment &env)
{
    if (!env.enabled || env.mode == NameEffectsMode::off)
        return std::nullopt;
    if (env.mode == NameEffectsMode::still || !env.motion || env.eInk || env.batterySaver)
        return NameEffectLevel::still;
    if (!env.ramMb)
        return NameEffectLevel::full;
    // The limit is inclusive: 3,328 gives lite and 3,329 gives full. Zero or a negative figure is
    // treated like unreported memory.
    if (*env.ramMb > 0 && *env.ramMb <= 3328)
        return NameEffectLevel::lite;
    return NameEffectLevel::full;
}

std::optional<NameEffectLevel> startLevel(const NameEffectEnvironment &env, const QString &version,
                                          const QDateTime &now, const std::optional<StoredNameEffectLevel> &stored)
{
    const std::optional<NameEffectLevel> ceiling = deviceCeiling(env);
    if (!ceiling)
        return std::nullopt;
    if (!stored)
        return ceiling;
    if (holds(stored->at, stored->v, version, now))
        return lowerLevel(stored->level, *ceiling);
    // A lapsed still comes back as lite, and a lapsed lite as full, before the ceiling is applied.
    // The raise is not written back here; the stored drop stays as it was.
    const NameEffectLevel up = stored->level == NameEffectLevel::still ? NameEffectLevel::lite : NameEffectLevel::full;
    return lowerLevel(up, *ceiling);
}

qint64 nameEffectImageBudget(std::optional<NameEffectLevel> ceiling)
{
    double factor = 0.5;
    if (ceiling == NameEffectLevel::full)
        factor = 1.0;
    else if (ceiling == NameEffectLevel::lite)
        factor = 0.75;
    return qint64(std::llround(6'291'456.0 * factor));
}

std::optional<StoredCosmeticsFps> StoredCosmeticsFps::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QString atText = textMember(object, QStringLiteral("at"));
    const QString v = textMember(object, QStringLiteral("v"));
    const QJsonValue fps = object.value(QStringLiteral("fps"));
    if (!fps.isDouble())
        return std::nullopt;
    // Whole numbers within a million pass, so the later conversion to int is exact and in range;
    // 20.5 gives none.
    const double number = fps.toDouble();
    if (number != std::floor(number) || std::abs(number) > 1e6)
        return std::nullopt;
    const std::optional<QDateTime> at = parseAt(atText);
    if (!at)
        return std::nullopt;
    return StoredCosmeticsFps{int(number), *at, v};
}

QString StoredCosmeticsFps::toJsonText() const
{
    const QJsonObject object{{QStringLiteral("fps"), fps}, {QStringLiteral("at"), utcText(at)}, {QStringLiteral("v"), v}};
    return dropText(object, QStringLiteral("fps"));
}

// The rungs must ascend because the first larger one wins: 0 gives 15, 15 gives 20, and 30 stays
// at 30.
int cosmeticsFpsHigher(int rate)
{
    for (int rung : {15, 20, 30})
        if (rung > rate)
            return rung;
    return 30;
}

// The rungs must descend because the first smaller one wins: 30 gives 20, 15 falls through to 0.
int cosmeticsFpsLower(int rate)
{
    for (int rung : {30, 20, 15})
        if (rung < rate)
            return rung;
    return 0;
}

int cosmeticsStartFps(int ceiling, const QString &version, const QDateTime &now,
                      const std::optional<StoredCosmeticsFps> &stored)
{
    if (!stored)
        return ceiling;
    if (holds(stored->at, stored->v, version, now))
        return std::min(stored->fps, ceiling);
    // A lapsed drop to 15 under a ceiling of 30 starts at 20, while under a ceiling of 15 it stays
    // at 15.
    return std::min(cosmeticsFpsHigher(stored->fps), ceiling);
}

// The lite tier wins over any amount of memory, so 8,192 MiB still gives 15 there. The thresholds
// are tested from the top, so 4,096 MiB gives 20.
int cosmeticsFpsCeiling(bool liteTier, std::optional<qint64> ramMb)
{
    if (liteTier)
        return 15;
    if (!ramMb || *ramMb <= 0)
        return 20;
    if (*ramMb >= 5632)
        return 30;
    if (*ramMb >= 3584)
        return 20;
    return 15;
}

namespace {
// Shared by the sprite and avatar budgets so that both shrink in step: a ceiling of 20 gives
// 15,728,640 and 18,874,368 bytes.
double budgetFactor(int ceiling)
{
    if (ceiling >= 30)
        return 1.0;
    if (ceiling >= 20)
        return 0.75;
    return 0.5;
}
} // namespace

qint64 frameSpriteBudget(int ceiling)
{
    return qint64(std::llround(20'971'520.0 * budgetFactor(ceiling)));
}

qint64 avatarArtBudget(int ceiling)
{
    return qint64(std::llround(25'165'824.0 * budgetFactor(ceiling)));
}

// Milliseconds in, microseconds out, to match nowUs: 1,500 becomes 1,500,000, and 0 becomes
// 2,000,000.
qint64 jankWindowUsFrom(qint64 windowMs)
{
    return (windowMs <= 0 ? 2000 : windowMs) * 1000;
}

double jankThresholdFrom(qint64 pct)
{
    // The conversion to double comes before the division; in integers 20 / 100 would be 0.
    return double(pct <= 0 ? 20 : pct) / 100.0;
}

/*
 * Decides how much visual effort the application spends, from values handed in by the caller, with
 * no clock or settings read here. The tier is derived from the user's mode, the device's state and
 * a remembered drop; the frame budget defines a late frame; and a sliding window over late frames
 * reports when there are too many. The window must be restarted once before it accepts samples.
 */
#include "core/perf/perf_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

QString perfTierName(PerfTier tier)
{
    return tier == PerfTier::Lite ? QStringLiteral("lite") : QStringLiteral("full");
}

QString effectsModeName(EffectsMode mode)
{
    switch (mode) {
    case EffectsMode::Reduced:
        return QStringLiteral("reduced");
    case EffectsMode::Full:
        return QStringLiteral("full");
    case EffectsMode::Auto:
        break;
    }
    return QStringLiteral("auto");
}

// An absent name equals neither text, so it reads as Auto, as does an unknown one.
EffectsMode effectsModeFromName(const std::optional<QString> &name)
{
    if (name == QStringLiteral("reduced"))
        return EffectsMode::Reduced;
    if (name == QStringLiteral("full"))
        return EffectsMode::Full;
    return EffectsMode::Auto;
}

// Only the listed integer types count; text, a double or an invalid variant reads as Nominal.
// Integers are clamped before the cast: 7 becomes 3 and -1 becomes 0.
ThermalLevel thermalLevelFromRaw(const QVariant &raw)
{
    switch (raw.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return static_cast<ThermalLevel>(std::clamp<qint64>(raw.toLongLong(), 0, 3));
    default:
        return ThermalLevel::Nominal;
    }
}

std::optional<StoredPerfDrop> StoredPerfDrop::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue at = object.value(QStringLiteral("at"));
    if (!at.isString())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    const QJsonValue v = object.value(QStringLiteral("v"));
    // A missing or non-text version does not reject the record; it is kept as empty text.
    return StoredPerfDrop{when, v.isString() ? v.toString() : QString()};
}

QString StoredPerfDrop::toJsonText() const
{
    QJsonObject object;
    // Written in UTC so that the instant survives a change of time zone between writing and
    // reading.
    object.insert(QStringLiteral("at"), at.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("v"), v);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The order sets the precedence: an explicit mode beats everything, and with automatic lowering
// off neither the device's state nor a remembered drop counts.
PerfTier decidePerfTier(const PerfEnvironment &env, const QString &appVersion,
                        const std::optional<StoredPerfDrop> &drop, const QDateTime &now)
{
    if (env.mode == EffectsMode::Full)
        return PerfTier::Full;
    if (env.mode == EffectsMode::Reduced)
        return PerfTier::Lite;
    if (!env.autoLiteEnabled)
        return PerfTier::Full;
    if (env.batterySaver || env.thermallyHot)
        return PerfTier::Lite;
    // Unknown or zero memory says nothing about the device and is skipped; a device exactly at the
    // threshold is Lite.
    if (env.totalRamMb && *env.totalRamMb > 0 && *env.totalRamMb <= env.liteRamThresholdMb)
        return PerfTier::Lite;
    // The drop holds only for the version that recorded it, so an update gives the full tier
    // another chance.
    if (drop && drop->v == appVersion && drop->at.msecsTo(now) < kPerfDropDays * 24 * 3600 * 1000)
        return PerfTier::Lite;
    return PerfTier::Full;
}

qint64 effectiveLiteRamThreshold(qint64 configured)
{
    return configured < 1 ? kDefaultLiteRamMb : configured;
}

qint64 imageCacheBytes(PerfTier tier)
{
    // 50 MiB for Lite and 100 MiB for Full.
    return tier == PerfTier::Lite ? 52'428'800 : 104'857'600;
}

qint64 jankFrameBudgetUs(std::optional<double> refreshRate)
{
    const double rate = refreshRate && *refreshRate > 0 ? *refreshRate : 60.0;
    // One and a quarter frame intervals: 20833 µs at 60 Hz, 10416 µs at 120 Hz. An unknown or
    // non-positive rate counts as 60.
    return qint64(1'250'000.0 / rate);
}

QString versionWithBuild(const QString &packageVersion)
{
    // "1.2.0" becomes "1.2.0+", while "1.2.0+7" stays as it is.
    return packageVersion.contains(QLatin1Char('+')) ? packageVersion : packageVersion + QLatin1Char('+');
}

qint64 frameIntervalUs(std::optional<double> refreshRate)
{
    const double rate = refreshRate && *refreshRate > 0 ? *refreshRate : 60.0;
    return qint64(1'000'000.0 / rate);
}

JankWindow::JankWindow(qint64 windowUs, double threshold, int minFrames, qint64 settleUs)
    : m_windowUs(windowUs), m_threshold(threshold), m_minFrames(minFrames), m_settleUs(settleUs)
{
}

JankWindow JankWindow::forPerfTier()
{
    // A 3 s window, more than 30 % late, at least 45 frames, and 5 s ignored after each restart.
    return JankWindow(3'000'000, 0.3, 45, 5'000'000);
}

void JankWindow::restart(qint64 nowUs)
{
    m_samples.clear();
    m_head = 0;
    m_jankyCount = 0;
    m_settleUntilUs = nowUs + m_settleUs;
    m_started = true;
}

// Times must not run backwards, because pruning stops at the first sample still inside the window.
bool JankWindow::add(qint64 nowUs, bool janky)
{
    if (!m_started || nowUs < m_settleUntilUs)
        return false;
    m_samples.append({nowUs, janky});
    if (janky)
        ++m_jankyCount;
    while (m_head < m_samples.size() && nowUs - m_samples[m_head].atUs > m_windowUs) {
        if (m_samples[m_head].janky)
            --m_jankyCount;
        ++m_head;
    }
    // Expired samples are skipped by index and removed in bulk, which avoids shifting the list on
    // every frame.
    if (m_head > 256 && m_head * 2 > m_samples.size()) {
        m_samples.remove(0, m_head);
        m_head = 0;
    }
    const qsizetype count = m_samples.size() - m_head;
    if (count < m_minFrames)
        return false;
    // The share must exceed the threshold: with 0.3 and 45 frames, 13 late ones (0.289) do not
    // trigger and 14 (0.311) do.
    if (double(m_jankyCount) / double(count) <= m_threshold)
        return false;
    // Starts over, so one bad stretch is reported once and the next report needs a new settling
    // time and enough new frames.
    restart(nowUs);
    return true;
}

/*
 * Keeps one text size factor for the app scope, read from the preferences at creation and written
 * back by set().
 */
#include "features/vocabulary/presentation/vocab_text_scale.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <algorithm>
#include <cmath>

VocabTextScale &VocabTextScale::instance()
{
    return AppScope::instance().get<VocabTextScale>();
}

std::unique_ptr<VocabTextScale> VocabTextScale::create(AppScope &)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<VocabTextScale>(new VocabTextScale());
}

VocabTextScale *VocabTextScale::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

VocabTextScale::VocabTextScale()
{
    if (const std::optional<double> stored = AppScope::instance().prefs().getDouble(QString::fromLatin1(kKey)))
        m_factor = clamp(*stored);
}

double VocabTextScale::clamp(double factor)
{
    // NaN would pass through std::clamp unchanged.
    return std::isfinite(factor) ? std::clamp(factor, kMin, kMax) : 1.0;
}

int VocabTextScale::percent() const
{
    // Rounded because 1.15 * 100 falls just short of 115.
    return int(std::lround(m_factor * 100));
}

void VocabTextScale::set(double factor)
{
    const double next = clamp(factor);
    // Stored even when unchanged, so choosing the default is remembered too.
    AppScope::instance().prefs().setDouble(QString::fromLatin1(kKey), next);
    if (next == m_factor)
        return;
    m_factor = next;
    emit factorChanged();
}

#include "core/router/resume_last_read_notifier.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/preloaded.h"

using PreloadedResume = Preloaded<ResumeLastReadNotifier, bool>;

bool ResumeLastReadNotifier::load(PreferenceStore &store)
{
    const bool value = store.getBool(QString::fromLatin1(kKey)).value_or(true);
    PreloadedResume::slot() = value;
    return value;
}

ResumeLastReadNotifier &ResumeLastReadNotifier::instance()
{
    return AppScope::instance().get<ResumeLastReadNotifier>();
}

ResumeLastReadNotifier::ResumeLastReadNotifier()
{
    const auto preloaded = PreloadedResume::slot();
    m_state = preloaded ? *preloaded : load(AppScope::instance().prefs());
}

QCoro::Task<> ResumeLastReadNotifier::setEnabled(bool enabled)
{
    PreloadedResume::slot() = enabled;
    const bool changed = m_state != enabled;
    m_state = enabled;
    if (changed)
        emit stateChanged();
    AppScope::instance().prefs().setBool(QString::fromLatin1(kKey), enabled);
    co_return;
}

void ResumeLastReadNotifier::requestEnabled(bool enabled)
{
    setEnabled(enabled);
}

/*
 * Saves the resume switch and offers a plain entry point callable from QML.
 */
#include "core/router/resume_last_read_notifier.h"

QCoro::Task<> ResumeLastReadNotifier::setEnabled(bool enabled)
{
    set(enabled);
    co_return;
}

void ResumeLastReadNotifier::requestEnabled(bool enabled)
{
    setEnabled(enabled);
}

/*
 * Asks the installed notifier for the emoji once, in a coroutine started by the constructor; the
 * status then moves from "loading" to "ready" or "error".
 */
#include "avatar_emojis_model.h"

#include "core/logging/log.h"
#include "profile_notifier.h"

#include <QPointer>

AvatarEmojisModel::AvatarEmojisModel(QObject *parent) : QObject(parent)
{
    ProfileNotifier *notifier = ProfileNotifier::installed();
    if (!notifier) {
        m_status = QStringLiteral("error");
        return;
    }
    [](QPointer<AvatarEmojisModel> self, ProfileNotifier *notifier) -> QCoro::Task<> {
        try {
            const QStringList emojis = co_await notifier->avatarEmojis();
            // The model may be destroyed while the answer is awaited, so the guard is tested
            // before a member is touched.
            if (!self)
                co_return;
            self->m_emojis = emojis;
            self->m_status = QStringLiteral("ready");
        } catch (...) {
            logLine(QStringLiteral("Profile"), QStringLiteral("avatars failed: ") + describeException(std::current_exception()));
            if (!self)
                co_return;
            self->m_status = QStringLiteral("error");
        }
        emit self->changed();
    }(this, notifier);
}

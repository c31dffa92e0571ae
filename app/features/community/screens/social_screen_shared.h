// What the social screens' source files (social_screen_models.cpp and the models' own files) share: the
// avatar shown for none, the fire-and-forget steps and the text of a refusal. No other file includes it.
#pragma once

#include "core/logging/log.h"
#include "features/community/screens/social_screen_models.h"

#include <QString>

#include <exception>
#include <functional>

namespace {

inline QString avatarOf(const QString &emoji)
{
    return emoji.isEmpty() ? QStringLiteral("\U0001F435") : emoji;
}

// Keeps a task's exceptions inside it: a failure of a fire-and-forget step is only logged.
inline void startLogged(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception &e) {
            logRaw(QStringLiteral("[community] ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }(std::move(task));
}

inline QString refusalOr(std::exception_ptr error, const std::function<QString(const QString &)> &other)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialForbiddenException &e) {
        return e.message();
    } catch (...) {
        return other(SocialViews::errorText(error));
    }
}

} // namespace

/*
 * Holds the fields of the form that creates or edits a circle, and sends them. Whether m_edit is
 * set decides between the two: save() then updates that circle, otherwise it creates a new one.
 * For an edit that starts from an id alone, editCircle() fetches the circle first and edit() fills
 * the fields from the answer. A successful save reports the circle's id through saved(), a failed
 * one shows a notice and leaves the fields as they were.
 */
#include "features/circles/presentation/circle_view_models.h"
#include "features/circles/presentation/circle_view_support.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/moderation/blocked_users.h"
#include "l10n/gen/keys/circles.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"

#include <QLocale>
#include <algorithm>

using namespace CircleView;

// ---- the form

CircleFormModel::CircleFormModel(QObject *parent) : QObject(parent) {}

// Unchanged text emits nothing, so a field bound both ways does not keep triggering itself.
void CircleFormModel::setName(const QString &v)
{
    if (v == m_name)
        return;
    m_name = v;
    emit changed();
}

void CircleFormModel::setAbout(const QString &v)
{
    if (v == m_about)
        return;
    m_about = v;
    emit changed();
}

// Text that is no wire string selects CircleMode::Request, through circleModeOf.
void CircleFormModel::setMode(const QString &wire)
{
    m_mode = circleModeOf(wire);
    emit changed();
}

void CircleFormModel::setSize(int size)
{
    m_size = size;
    emit changed();
}

// Works one way: a request to close is ignored. Only edit() can set the flag back.
void CircleFormModel::setSizeOpen(bool open)
{
    if (open && !m_sizeOpen) {
        m_sizeOpen = true;
        emit changed();
    }
}

QString CircleFormModel::saveLabel() const
{
    // A pending fetch already counts as editing, so the button does not offer to create a circle
    // while the existing one is loading.
    if (m_edit || m_editPending)
        return L10n::commonSave();
    return m_mode == CircleMode::Private ? L10n::circlesCreatePrivate() : L10n::circlesCreate();
}

void CircleFormModel::edit(const CircleSummary &circle)
{
    m_edit = circle;
    m_editPending = false;
    m_name = circle.name;
    m_about = circle.about;
    m_mode = circle.mode;
    m_size = circle.maxMembers;
    // 50 is the default size, so the size choice opens only for a circle that departs from it: 20
    // opens it, 50 does not.
    m_sizeOpen = circle.maxMembers != 50;
    emit changed();
}

void CircleFormModel::editCircle(const QString &circleId)
{
    m_editPending = true;
    emit changed();
    auto task = fetchForEdit(circleId);
    Q_UNUSED(task);
}

QCoro::Task<> CircleFormModel::fetchForEdit(QString circleId)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().detail(circleId);
        const CircleDetail detail = co_await asking;
        // The fields are replaced in one go once the whole detail has arrived.
        if (owner)
            edit(detail.circle);
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
}

void CircleFormModel::save()
{
    if (!canSave())
        return;
    // Set before the coroutine starts, so views hear of the running save before the request goes
    // out.
    m_saving = true;
    emit changed();
    auto task = runSave();
    Q_UNUSED(task);
}

QCoro::Task<> CircleFormModel::runSave()
{
    const OwnerGuard owner(this);
    try {
        CirclesRepository &repository = Circles::instance().repository();
        if (m_edit) {
            // Copied before the await, so saved() names the circle that was sent even if edit()
            // replaces m_edit in the meantime.
            const QString id = m_edit->id;
            auto saving = repository.update(id, m_name, m_about, m_mode, m_size);
            co_await saving;
            if (owner)
                emit saved(id);
        } else {
            auto saving = repository.create(m_name, m_about, m_mode, appLanguage(), m_size);
            const CircleDetail made = co_await saving;
            // A new circle adds to the user's own list, so that list is marked stale even when the
            // form is already closed.
            Circles::instance().invalidateMyCircles();
            if (owner)
                emit saved(made.circle.id);
        }
    } catch (...) {
        if (!owner)
            co_return;
        // Cleared on failure only; after a success the model stays in its saving state.
        m_saving = false;
        emit changed();
        notice(circleErrorText(std::current_exception()));
    }
}

/*
 * Drives the card on which the user writes the day's line to some of their circles. The circle
 * list comes from a MyCirclesModel, whose changes seed the selection; the text and the ticked
 * circles then decide whether a send may start. Sending and skipping both record the day in the
 * preferences, while m_doneToday and m_posted hold what this card shows.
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

// ---- the day's line

LampLineComposerModel::LampLineComposerModel(QObject *parent) : QObject(parent)
{
    m_doneToday = lampLineDoneToday(AppScope::instance().prefs());
    connect(&m_mine, &MyCirclesModel::changed, this, &LampLineComposerModel::followCircles);
    connect(&Circles::instance(), &Circles::availabilityChanged, this, &LampLineComposerModel::changed);
    // The shared list may already have been loaded by another view, and then no change signal need
    // come, so the first look is made here.
    followCircles();
}

void LampLineComposerModel::followCircles()
{
    // The selection is made once, from the first list that has circles; later ones are not added.
    if (!m_selected && m_mine.count() > 0)
        m_selected = m_mine.ids();
    emit changed();
}

bool LampLineComposerModel::shown() const
{
    // A skipped day hides the card; a sent line keeps it up, because m_posted is then filled
    // although the day is done.
    return Circles::instance().enabled() && Circles::instance().signedIn() && (!m_doneToday || !m_posted.isEmpty()) &&
           m_mine.count() > 0;
}

QVariantList LampLineComposerModel::circles() const
{
    QVariantList out;
    if (m_mine.count() < 2)
        return out; // one circle: no choice to offer
    for (const QVariant &c : m_mine.circles()) {
        QVariantMap row = c.toMap();
        row.insert("selected", selected().contains(row.value("id").toString()));
        out.append(row);
    }
    return out;
}

void LampLineComposerModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QString LampLineComposerModel::counter() const
{
    return QStringLiteral("%1/%2").arg(lampCharCount(m_text)).arg(kMaxLength);
}

bool LampLineComposerModel::canSend() const
{
    return !m_sending && !m_text.trimmed().isEmpty() && !selected().isEmpty();
}

void LampLineComposerModel::toggle(const QString &circleId)
{
    QStringList ids = selected();
    if (ids.contains(circleId))
        ids.removeAll(circleId);
    else
        ids.append(circleId);
    // Unticking the last circle stores an empty selection, which still counts as made:
    // followCircles() does not refill it.
    m_selected = ids;
    emit changed();
}

void LampLineComposerModel::finish()
{
    markLampLineDone(AppScope::instance().prefs());
}

void LampLineComposerModel::skip()
{
    finish();
    m_doneToday = true;
    emit changed();
}

void LampLineComposerModel::send()
{
    if (!canSend())
        return;
    // Set before the coroutine starts, so canSend() refuses a second press while this send runs.
    m_sending = true;
    emit changed();
    auto task = runSend();
    Q_UNUSED(task);
}

QCoro::Task<> LampLineComposerModel::runSend()
{
    const OwnerGuard owner(this);
    // Copied so that edits made during the send do not change what is shown as posted.
    const QString text = m_text;
    try {
        auto sending = Circles::instance().putLampLine(selected(), text);
        co_await sending;
        finish();
        if (owner) {
            m_doneToday = true;
            m_posted = text.trimmed();
        }
    } catch (...) {
        // A failed send leaves the day open and the text in place, so the user can try again.
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    if (!owner)
        co_return;
    m_sending = false;
    emit changed();
}

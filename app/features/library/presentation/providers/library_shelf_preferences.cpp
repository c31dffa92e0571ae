/*
 * Holds three shelf choices in memory and mirrors them to the preference store. create() restores
 * the stored values once, and each setter updates memory, emits changed() and then writes. A
 * failing store never reaches the caller: the choice holds for the running application.
 */
#include "features/library/presentation/providers/library_shelf_preferences.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

namespace {
const QString kKeepCurrent = QStringLiteral("library_keep_current_on_shelf");
const QString kRibbons = QStringLiteral("library_show_status_ribbons");
const QString kAnchor = QStringLiteral("library_uncategorized_after");
} // namespace

LibraryShelfPreferences &LibraryShelfPreferences::instance()
{
    return AppScope::instance().get<LibraryShelfPreferences>();
}

std::unique_ptr<LibraryShelfPreferences> LibraryShelfPreferences::create(AppScope &)
{
    auto prefs = std::make_unique<LibraryShelfPreferences>();
    prefs->restore();
    return prefs;
}

void LibraryShelfPreferences::restore()
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    try {
        // A stored value applies only if it exists and its setter has not run yet, so a restore
        // cannot undo a choice already made.
        if (const auto keep = prefs.getBool(kKeepCurrent); keep && !m_keepSet)
            m_keepCurrent = *keep;
        if (const auto ribbons = prefs.getBool(kRibbons); ribbons && !m_ribbonsSet)
            m_showRibbons = *ribbons;
    } catch (...) {
    }
    // The anchor has its own try block, so a failure reading the two switches does not keep it
    // from loading.
    try {
        // An empty stored text counts as no anchor.
        if (const auto anchor = prefs.getString(kAnchor); anchor && !anchor->isEmpty() && !m_anchorSet)
            m_anchor = *anchor;
    } catch (...) {
        logLine(QStringLiteral("UncategorizedAnchor"), QStringLiteral("could not load — ")
                                                           + describeException(std::current_exception()));
    }
    emit changed();
}

void LibraryShelfPreferences::setKeepCurrentOnShelf(bool value)
{
    // Marks the choice as made, which a later restore() respects even if the write below fails.
    m_keepSet = true;
    m_keepCurrent = value;
    emit changed();
    try {
        AppScope::instance().prefs().setBool(kKeepCurrent, value);
    } catch (...) {
    }
}

void LibraryShelfPreferences::setShowRibbons(bool value)
{
    m_ribbonsSet = true;
    m_showRibbons = value;
    emit changed();
    try {
        AppScope::instance().prefs().setBool(kRibbons, value);
    } catch (...) {
    }
}

void LibraryShelfPreferences::placeUncategorizedAfter(const std::optional<QString> &uuid)
{
    m_anchorSet = true;
    m_anchor = uuid;
    // Views hear of the new anchor before the write, so they follow it whether or not saving
    // succeeds.
    emit changed();
    try {
        // No anchor is stored by removing the key, which restore() reads back as unset.
        if (uuid)
            AppScope::instance().prefs().setString(kAnchor, *uuid);
        else
            AppScope::instance().prefs().remove(kAnchor);
    } catch (...) {
        logLine(QStringLiteral("UncategorizedAnchor"), QStringLiteral("could not save — ")
                                                           + describeException(std::current_exception()));
    }
}

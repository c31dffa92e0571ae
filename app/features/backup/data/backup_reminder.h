#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <optional>

class AppDatabase;
class PreferenceStore;

// A monthly nudge for those who keep downloads only here: shown at most every 30 days, only when switched on,
// no full backup was made for 30 days and at least 5 novels have downloaded chapters. Checked once per start.
namespace BackupReminderService {
bool isEnabled(PreferenceStore &prefs);
// Switching on starts the first 30-day wait; switching off removes a reminder still shown.
void setEnabled(PreferenceStore &prefs, bool on, const QDateTime &now);
bool shouldNudge(bool enabled, const std::optional<QDateTime> &lastBackup, const std::optional<QDateTime> &lastNudge,
                 const QDateTime &now);
// Never throws; failures are logged and nothing is written.
QCoro::Task<> checkOnLaunch(AppDatabase &db, PreferenceStore &prefs, QDateTime now);
} // namespace BackupReminderService

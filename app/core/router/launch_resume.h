#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class AppDatabase;
class PreferenceStore;

// Which reader is open and since when, so that the next launch can reopen it. The readers call markOpen when
// they open and clearIf when they close normally; a stored session survives only a reader still open when
// the process ended.
namespace ReaderSessionStore {

constexpr const char *kFamilyKey = "reader_session_family_key";
constexpr const char *kAtKey = "reader_session_at";
// A session this old or older (both ends counted) still resumes.
constexpr std::chrono::hours kMaxAge{24};

// Stores the family key ("book:" + key for an imported book), then the time; an empty key does nothing.
// Failures are logged, never thrown.
QCoro::Task<> markOpen(QString familyKey);
// Removes the session only when it is this reader's.
QCoro::Task<> clearIf(QString familyKey);
// The stored key when it is not empty and was stored at most 24 hours ago (not in the future); never removes
// anything.
std::optional<QString> read(const PreferenceStore &store);

} // namespace ReaderSessionStore

namespace StartupResume {

constexpr std::chrono::milliseconds kBudget{400};

// The locations that reopen the reader of a family key: a book's reader alone, or a novel's page and its
// reader at the saved chapter; nothing for a key that is gone, on a hidden shelf, or with a negative chapter.
QCoro::Task<QStringList> resolve(AppDatabase &db, QString familyKey);
// resolve() within the budget: a lookup that runs out of time or fails gives an empty list (logged).
QCoro::Task<QStringList> resolveStack(AppDatabase &db, QString familyKey);
// Any lookup within the budget, as resolveStack runs it.
QCoro::Task<QStringList> withinBudget(QCoro::Task<QStringList> lookup);

} // namespace StartupResume

// The start-up's decision: nothing when skipped (a shared item or a forced update), when the resume switch is
// off, or when no recent session is stored; otherwise the stack of the stored session (logged), with the
// reader's place held against server progress for a while.
QCoro::Task<QStringList> resolveResumeStack(PreferenceStore &store, bool skip);

// The stack written as the logs show it: "[a, b]".
QString bracketList(const QStringList &items);

#pragma once

#include "shared/utils/text_utils.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// Who reads a family key aloud: the speech controller registers a callback that answers the family key it
// plays or prepares (empty otherwise). While it owns a key, the reader neither saves nor pulls positions.
class TtsProgressOwner
{
public:
    using Callback = std::function<QString()>;
    static void setCallback(Callback callback);
    static void clearCallback();
    // False for an empty key, without a callback, or when the callback fails.
    static bool owns(const QString &familyKey);
};

// What the reader tells or asks of the areas built after it: the rate prompt, cultivation, read marks, the
// reading reminder, analytics, term rules, AI artefacts and the annotation push. Every member is inert here
// (data stays local, nothing is credited); each area installs its own (AppScope::set<ReaderNeighbours>) or
// overrides the members it owns.
class ReaderNeighbours
{
public:
    virtual ~ReaderNeighbours() = default;
    static ReaderNeighbours &instance();
    static std::unique_ptr<ReaderNeighbours> create(AppScope &);

    virtual void onChapterCompleted(bool /*countsForPrompt*/, const QString &/*familyKey*/, int /*wordCount*/) {}
    virtual void onChapterListened() {}
    virtual void commitChapter(int /*idx*/, const QString &/*familyKey*/, int /*wordCount*/) {}
    virtual void takeBankedReadingTime() {}
    virtual void markReadFromReader(int /*idx*/, const QString &/*familyKey*/) {}
    virtual void rescheduleReadingReminder() {}
    virtual void logReaderOpen(int /*idx*/, const QString &/*familyKey*/) {}
    virtual void logReaderChapterChange(int /*idx*/, const QString &/*familyKey*/) {}
    // The text shown to the reader (glossary fixes and term rules applied).
    virtual QString applyTextRules(const QString &/*familyKey*/, const QString &text) { return text; }
    virtual void pushAnnotations() {}
    virtual QCoro::Task<> deleteChapterTextArtifacts(QString /*novelKey*/, int /*idx*/) { co_return; }
    virtual void forgetTranslatedChapter(const QString &/*familyKey*/, int /*idx*/) {}
    virtual QCoro::Task<> reanchorBookMarks(QString /*bookKey*/) { co_return; }
    virtual QCoro::Task<> flushBookSync() { co_return; }
    virtual void prefetchBookSections(const QString &/*bookKey*/, int /*idx*/) {}
};


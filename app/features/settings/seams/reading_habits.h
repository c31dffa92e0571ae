#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// Counts finished and listened chapters towards the rating prompt and the day's statistics, and the developer
// tools' rating shortcuts. The settings hub fills this; prompts and the inline rating card are off on this build.
class RateAppService
{
public:
    virtual ~RateAppService() = default;
    static RateAppService &instance();
    static std::unique_ptr<RateAppService> create(AppScope &);
    virtual void onChapterCompleted(bool /*countsForPrompt*/, const QString &/*familyKey*/, int /*wordCount*/) {}
    virtual void onChapterListened() {}
    // Owes a rating prompt and asks for it with the source "debug", bypassing milestones and cooldowns.
    virtual void debugShowPrompt() {}
    // Forgets that the inline rating card was rated or dismissed, so it shows again.
    virtual QCoro::Task<> debugForceShowInlineCard() { co_return; }
};

// The daily local reading reminder, planned again after each reading session; the preference screens fill this.
class ReadingReminderService
{
public:
    virtual ~ReadingReminderService() = default;
    static ReadingReminderService &instance();
    static std::unique_ptr<ReadingReminderService> create(AppScope &);
    virtual void reschedule() {}
};

// The day's statistics row as the rating service feeds it: one finished chapter and its words for today. The
// statistics area fills this; until then nothing is recorded there.
class DailyChapterStats
{
public:
    virtual ~DailyChapterStats() = default;
    static DailyChapterStats &instance();
    static std::unique_ptr<DailyChapterStats> create(AppScope &);
    virtual void bumpDailyChapters(const QString & /*familyKey*/, int /*wordCount*/) {}
};

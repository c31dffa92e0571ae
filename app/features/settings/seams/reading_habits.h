#pragma once

#include <QString>
#include <memory>

class AppScope;

// Counts finished and listened chapters towards the rating prompt and the day's statistics. The settings hub
// fills this; prompts are off on this build.
class RateAppService
{
public:
    virtual ~RateAppService() = default;
    static RateAppService &instance();
    static std::unique_ptr<RateAppService> create(AppScope &);
    virtual void onChapterCompleted(bool /*countsForPrompt*/, const QString &/*familyKey*/, int /*wordCount*/) {}
    virtual void onChapterListened() {}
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

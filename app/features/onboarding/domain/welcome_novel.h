#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class AppScope;

// The welcome novel seeded into a new library ("local:welcome"): its chapters come from the application's
// assets. The onboarding area fills this; until then no chapter is restored.
class WelcomeNovelSeeder
{
public:
    struct Chapter {
        QString content;
        QString title;
    };
    virtual ~WelcomeNovelSeeder() = default;
    static WelcomeNovelSeeder &instance();
    static std::unique_ptr<WelcomeNovelSeeder> create(AppScope &);
    // Rewrites the chapter from the assets into the chapter store and its row; none for any other key or an
    // index outside the welcome novel.
    virtual QCoro::Task<std::optional<Chapter>> restoreChapter(QString novelKey, int index);
};

#pragma once

#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class ChapterService;
class CurrentReadWatch;
class NowPlayingHub;
class PendingNovelRemovals;
class TranslatedNovelTitles;
struct CurrentRead;
struct CurrentReadInfo;

// What the now-reading pill and the dock pill show of the library: the item read now and the translated
// novel titles, kept current for the whole run (the pills sit outside every page, so no page may own this).
// With a chapter store the pills also learn whether a read's chapter is on the device, which decides whether
// they open the reader or the novel's page.
class NowReadingFeed : public QObject
{
    Q_OBJECT
public:
    NowReadingFeed(AppDatabase &db, PendingNovelRemovals &pending, NowPlayingHub &hub, ChapterService *chapters = nullptr,
                   QObject *parent = nullptr);
    ~NowReadingFeed() override;

    static NowReadingFeed &instance();
    static std::unique_ptr<NowReadingFeed> create(AppScope &scope);

private:
    void publishRead();
    void publishTitles();

    NowPlayingHub &m_hub;
    bool m_hasLocalCheck = false;
    std::unique_ptr<CurrentReadWatch> m_current;
    std::unique_ptr<TranslatedNovelTitles> m_titles;
};

// The pill's fields of a current read.
CurrentReadInfo nowReadingInfo(const CurrentRead &read);

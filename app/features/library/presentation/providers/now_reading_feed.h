#pragma once

#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class CurrentReadWatch;
class NowPlayingHub;
class PendingNovelRemovals;
class TranslatedNovelTitles;
struct CurrentRead;
struct CurrentReadInfo;

// What the now-reading pill and the dock pill show of the library: the item read now and the translated
// novel titles, kept current for the whole run (the pills sit outside every page, so no page may own this).
class NowReadingFeed : public QObject
{
    Q_OBJECT
public:
    NowReadingFeed(AppDatabase &db, PendingNovelRemovals &pending, NowPlayingHub &hub, QObject *parent = nullptr);
    ~NowReadingFeed() override;

    static NowReadingFeed &instance();
    static std::unique_ptr<NowReadingFeed> create(AppScope &scope);

private:
    void publishRead();
    void publishTitles();

    NowPlayingHub &m_hub;
    std::unique_ptr<CurrentReadWatch> m_current;
    std::unique_ptr<TranslatedNovelTitles> m_titles;
};

// The pill's fields of a current read.
CurrentReadInfo nowReadingInfo(const CurrentRead &read);

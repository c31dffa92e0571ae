#pragma once

#include "features/audiobooks/presentation/audiobook_notifier.h"
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <memory>

class AppScope;

// The application's audiobooks: the one controller and the part downloads for the whole run, bound to the
// now-playing slot and the window's close sequence (which closes the book, saved).
// True when downloads are limited to Wi-Fi and the machine is on a metered connection.
bool audiobookOffWifi();

class AudiobookService : public QObject
{
    Q_OBJECT
public:
    static AudiobookService &instance();
    static std::unique_ptr<AudiobookService> create(AppScope &);
    AudiobookService(AudiobookEnv env, AudiobookFetcherDeps fetcherDeps);
    ~AudiobookService() override;

    AudiobookNotifier &notifier() const { return *m_notifier; }
    AudiobookPartFetcher &fetcher() const { return *m_fetcher; }
    // Connects the controller to the now-playing slot and the close sequence (once, at start-up).
    void wire();

private:
    void publish();
    std::unique_ptr<AudiobookPartFetcher> m_fetcher;
    std::unique_ptr<AudiobookNetworkChanges> m_network;
    std::unique_ptr<AudiobookNotifier> m_notifier;
    bool m_wired = false;
};

// The player's screen by the route table's name.
QList<QPair<QString, QUrl>> audiobookScreens();

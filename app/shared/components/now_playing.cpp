#include "shared/components/now_playing.h"

#include "shared/navigation/reader_location.h"

#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "shared/components/cover_zoom.h"
#include "shared/navigation/navigation_requests.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

NowPlayingHub &NowPlayingHub::instance()
{
    return AppScope::instance().get<NowPlayingHub>();
}

void NowPlayingHub::setSpeech(const SpeechSnapshot &snapshot)
{
    if (m_speech == snapshot)
        return;
    m_speech = snapshot;
    emit changed();
}

void NowPlayingHub::setCurrentRead(const std::optional<CurrentReadInfo> &read)
{
    if (m_read == read)
        return;
    m_read = read;
    emit changed();
}

void NowPlayingHub::setTranslatedTitles(const QHash<QString, QString> &titles)
{
    m_translated = titles;
    emit changed();
}

void NowPlayingHub::setAudiobook(bool active, const QString &bookKey)
{
    m_audiobookActive = active;
    m_audiobookKey = bookKey;
    emit changed();
}

void NowPlayingHub::setMediaOwner(MediaOwner owner)
{
    m_owner = owner;
    emit changed();
}

QCoro::Task<bool> NowPlayingHub::hasLocalContent(const QString &novelKey, int index)
{
    if (!m_localCheck)
        co_return false;
    co_return co_await m_localCheck(novelKey, index);
}

DockPillKind dockPillKind(const SpeechSnapshot &speech, bool hasCurrentRead)
{
    if (speech.isActive() && !speech.novelKey.isEmpty())
        return DockPillKind::listening;
    return hasCurrentRead ? DockPillKind::reading : DockPillKind::none;
}

bool isAudioFormatName(const QString &format)
{
    return format == QLatin1String("m4b") || format == QLatin1String("mp3");
}

QString readingTitle(const CurrentReadInfo &read, const QHash<QString, QString> &translated)
{
    if (!read.isBook) {
        const auto it = translated.constFind(read.key);
        if (it != translated.constEnd())
            return it.value();
    }
    return read.title;
}

ReadingLine readingLine(const CurrentReadInfo &read)
{
    const int n = read.total;
    if (n < 1)
        return {ReadingLineKind::percentRead, qRound(read.overallFraction * 100), 0};
    const int k = std::clamp(read.position + 1, 1, n);
    const bool audio = read.isBook && isAudioFormatName(read.bookFormat);
    if (read.isBook && !audio)
        return {read.isComic ? ReadingLineKind::pageOf : ReadingLineKind::partOf, k, n};
    return {ReadingLineKind::chapterOf, k, n};
}

QString listeningSecondLine(int chapterIdx, const QString &chapterTitle)
{
    if (!chapterTitle.isEmpty())
        return QStringLiteral("Ch. %1 \u00B7 %2").arg(chapterIdx + 1).arg(chapterTitle);
    return QStringLiteral("Chapter %1").arg(chapterIdx + 1);
}

QString audiobookLocation(const QString &bookKey, std::optional<int> chapter, bool play)
{
    QString location = QStringLiteral("/audiobook/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey));
    QStringList params;
    if (chapter)
        params << QStringLiteral("ch=") + QString::number(*chapter);
    if (play)
        params << QStringLiteral("play=1");
    if (!params.isEmpty())
        location += QLatin1Char('?') + params.join(QLatin1Char('&'));
    return location;
}

QString openReadLocation(const CurrentReadInfo &read, bool listen, bool chapterStored)
{
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(read.key));
    if (!read.isBook) {
        if (!chapterStored)
            return QStringLiteral("/novel/") + encoded;
        return ReaderRoutes::readerLocation(read.key, read.position) + (listen ? QStringLiteral("?listen=1") : QString());
    }
    if (isAudioFormatName(read.bookFormat))
        return audiobookLocation(read.key, std::nullopt, listen);
    return QStringLiteral("/book/") + encoded + (listen ? QStringLiteral("?listen=1") : QString());
}

bool ttsMiniPlayerVisible(const SpeechSnapshot &speech, const QString &location)
{
    if (!speech.isActive() || speech.novelKey.isEmpty())
        return false;
    return !(location.startsWith(QLatin1String("/novel/")) && location.contains(QLatin1String("/reader/")));
}

NowPlayingBarChoice nowPlayingBar(bool audiobookActive, MediaOwner owner, const SpeechSnapshot &speech,
                                  const QString &location, const QString &audiobookKey)
{
    const auto ttsBar = [&] {
        return ttsMiniPlayerVisible(speech, location) ? NowPlayingBarChoice::tts : NowPlayingBarChoice::none;
    };
    if (!audiobookActive)
        return ttsBar();
    if (owner != MediaOwner::audiobook && speech.isActive() && !speech.novelKey.isEmpty())
        return ttsBar();
    if (location == QStringLiteral("/books/") + audiobookKey)
        return NowPlayingBarChoice::none;
    return NowPlayingBarChoice::audiobook;
}

NowPlayingModel::NowPlayingModel(QObject *parent)
    : QObject(parent)
{
    connect(&NowPlayingHub::instance(), &NowPlayingHub::changed, this, &NowPlayingModel::changed);
    connect(&NavigationRequests::instance(), &NavigationRequests::currentLocationChanged, this,
            &NowPlayingModel::changed);
    connect(&NowPlayingHub::instance(), &NowPlayingHub::changed, this, &NowPlayingModel::syncRowFollow);
}

void NowPlayingModel::setFollowSpokenNovel(bool on)
{
    if (on == m_followSpokenNovel)
        return;
    m_followSpokenNovel = on;
    syncRowFollow();
    emit followSpokenNovelChanged();
}

void NowPlayingModel::syncRowFollow()
{
    const NowPlayingHub &hub = NowPlayingHub::instance();
    const SpeechSnapshot speech = hub.speech();
    // A book's speech has no novel row to follow.
    const bool wanted = m_followSpokenNovel && speech.isActive() && !speech.novelKey.isEmpty()
                        && !speech.novelKey.startsWith(QLatin1String("book:"));
    const QString key = wanted ? speech.novelKey : QString();
    if (key == m_followedKey)
        return;
    m_followedKey = key;
    m_rowFollow.reset();
    if (SpeechControls *controls = hub.speechControls(); controls && !key.isEmpty())
        m_rowFollow = controls->followNovelRow(key);
}

ReadingLine NowPlayingModel::line() const
{
    const auto read = NowPlayingHub::instance().currentRead();
    return read ? readingLine(*read) : ReadingLine{};
}

NowPlayingModel::LineKind NowPlayingModel::readingLineKind() const
{
    return static_cast<LineKind>(line().kind);
}

int NowPlayingModel::readingLineFirst() const
{
    return line().first;
}

int NowPlayingModel::readingLineSecond() const
{
    return line().second;
}

NowPlayingModel::Kind NowPlayingModel::kind() const
{
    const auto &hub = NowPlayingHub::instance();
    switch (dockPillKind(hub.speech(), hub.currentRead().has_value())) {
    case DockPillKind::listening:
        return Listening;
    case DockPillKind::reading:
        return Reading;
    case DockPillKind::none:
        break;
    }
    return None;
}

#define VM_READ_FIELD(expr, fallback)                                                                        \
    const auto read = NowPlayingHub::instance().currentRead();                                               \
    return read ? (expr) : (fallback);

QString NowPlayingModel::readingTitleText() const
{
    VM_READ_FIELD(readingTitle(*read, NowPlayingHub::instance().translatedTitles()), QString())
}
double NowPlayingModel::readingProgress() const
{
    VM_READ_FIELD(std::clamp(read->isComic ? read->overallFraction : read->chapterProgress, 0.0, 1.0), 0.0)
}
bool NowPlayingModel::readIsBook() const { VM_READ_FIELD(read->isBook, false) }
bool NowPlayingModel::readIsComic() const { VM_READ_FIELD(read->isComic, false) }
bool NowPlayingModel::readIsAudio() const { VM_READ_FIELD(read->isBook && isAudioFormatName(read->bookFormat), false) }
QString NowPlayingModel::readCoverUrl() const { VM_READ_FIELD(read->coverUrl, QString()) }
QString NowPlayingModel::readCdnCoverUrl() const { VM_READ_FIELD(read->cdnCoverUrl, QString()) }
QString NowPlayingModel::readLocalCoverPath() const
{
    VM_READ_FIELD(read->isBook ? read->bookCustomCoverPath : read->novelCustomCoverPath, QString())
}
QString NowPlayingModel::readAuthor() const { VM_READ_FIELD(read->author, QString()) }
QString NowPlayingModel::readRawTitle() const { VM_READ_FIELD(read->title, QString()) }
#undef VM_READ_FIELD

QString NowPlayingModel::listeningTitle() const
{
    return NowPlayingHub::instance().speech().novelTitle;
}

QString NowPlayingModel::listeningLine() const
{
    const SpeechSnapshot s = NowPlayingHub::instance().speech();
    return listeningSecondLine(s.chapterIdx, s.chapterTitle);
}

QString NowPlayingModel::speechCoverUrl() const
{
    return NowPlayingHub::instance().speech().coverUrl;
}

bool NowPlayingModel::speechPlaying() const
{
    return NowPlayingHub::instance().speech().isPlaying();
}

bool NowPlayingModel::miniPlayerVisible() const
{
    return ttsMiniPlayerVisible(NowPlayingHub::instance().speech(), NavigationRequests::instance().currentLocation());
}

NowPlayingModel::Bar NowPlayingModel::bar() const
{
    const auto &hub = NowPlayingHub::instance();
    switch (nowPlayingBar(hub.audiobookActive(), hub.mediaOwner(), hub.speech(),
                          NavigationRequests::instance().currentLocation(), hub.audiobookKey())) {
    case NowPlayingBarChoice::tts:
        return TtsBar;
    case NowPlayingBarChoice::audiobook:
        return AudiobookBar;
    case NowPlayingBarChoice::none:
        break;
    }
    return NoBar;
}

void NowPlayingModel::openRead(bool listen, const QRectF &coverRect)
{
    const auto read = NowPlayingHub::instance().currentRead();
    if (read)
        openReadTask(*read, listen, coverRect);
}

QCoro::Task<> NowPlayingModel::openReadTask(CurrentReadInfo read, bool listen, QRectF coverRect)
{
    const OwnerGuard self(this);
    bool stored = false;
    if (!read.isBook)
        stored = co_await NowPlayingHub::instance().hasLocalContent(read.key, read.position);
    if (!self || self->kind() != Reading)
        co_return; // the pill went away while the chapter store answered
    const QString tag = read.isBook ? CoverZoomRegistry::book(read.key) : CoverZoomRegistry::novel(read.key);
    const QString location = openReadLocation(read, listen && (read.isBook || stored), stored);
    const double radius = std::min(coverRect.width(), coverRect.height()) / 2;
    NavigationRequests::instance().pushCoverZoom(location, tag, coverRect, radius);
}

void NowPlayingModel::openSpokenChapter()
{
    const SpeechSnapshot s = NowPlayingHub::instance().speech();
    NavigationRequests::instance().push(ReaderRoutes::readerLocation(s.novelKey, s.chapterIdx));
}

void NowPlayingModel::pause()
{
    if (auto *c = NowPlayingHub::instance().speechControls())
        c->pause();
}

void NowPlayingModel::resume()
{
    if (auto *c = NowPlayingHub::instance().speechControls())
        c->resume();
}

void NowPlayingModel::stop()
{
    if (auto *c = NowPlayingHub::instance().speechControls())
        c->stop();
}

#pragma once

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// What the now-reading pill and the mini players show. The speech controller, the library, the audiobook
// player and the chapter store are other areas; they publish into NowPlayingHub, and the views read only the
// hub. Until an area publishes, the hub holds "nothing playing, nothing read".

enum class SpeechStatus { idle, preparing, playing, paused };

// The fields of the speech state the pill and the mini player follow.
struct SpeechSnapshot {
    SpeechStatus status = SpeechStatus::idle;
    QString novelKey;
    int chapterIdx = 0;
    QString chapterTitle;
    QString novelTitle;
    QString coverUrl;
    bool isActive() const { return status != SpeechStatus::idle; }
    bool isPlaying() const { return status == SpeechStatus::playing; }
    bool operator==(const SpeechSnapshot &) const = default;
};

// The item read last (a web novel or an imported book).
struct CurrentReadInfo {
    bool isBook = false;
    QString key;
    QString title;
    QString author;
    double overallFraction = 0;
    double chapterProgress = 0;
    int position = 0;
    int total = 0;
    QString coverUrl;
    QString cdnCoverUrl;
    QString novelCustomCoverPath;
    QString bookFormat;
    QString bookSource;
    QString bookCustomCoverPath;
    bool isComic = false;
    bool operator==(const CurrentReadInfo &) const = default;
};

// What the speech controller does for these views.
class SpeechControls
{
public:
    virtual ~SpeechControls() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // While the returned object lives, the novel's library row is followed, and each row that arrives gives
    // what plays its cover and display title (a rename or a new cover in the library reaches the media
    // controls). None where nothing can follow it.
    virtual std::unique_ptr<QObject> followNovelRow(const QString &) { return nullptr; }
};

enum class MediaOwner { tts, audiobook };

class NowPlayingHub : public QObject
{
    Q_OBJECT
public:
    static NowPlayingHub &instance();

    SpeechSnapshot speech() const { return m_speech; }
    void setSpeech(const SpeechSnapshot &snapshot);
    SpeechControls *speechControls() const { return m_controls; }
    void setSpeechControls(SpeechControls *controls) { m_controls = controls; }

    std::optional<CurrentReadInfo> currentRead() const { return m_read; }
    void setCurrentRead(const std::optional<CurrentReadInfo> &read);
    QHash<QString, QString> translatedTitles() const { return m_translated; }
    void setTranslatedTitles(const QHash<QString, QString> &titles);

    bool audiobookActive() const { return m_audiobookActive; }
    QString audiobookKey() const { return m_audiobookKey; }
    void setAudiobook(bool active, const QString &bookKey);
    MediaOwner mediaOwner() const { return m_owner; }
    void setMediaOwner(MediaOwner owner);

    // Whether the chapter at a zero-based index is stored on the device (the chapter store answers; false
    // until it is connected).
    using LocalContentCheck = std::function<QCoro::Task<bool>(QString novelKey, int index)>;
    void setLocalContentCheck(LocalContentCheck check) { m_localCheck = std::move(check); }
    QCoro::Task<bool> hasLocalContent(const QString &novelKey, int index);

signals:
    void changed();

private:
    SpeechSnapshot m_speech;
    SpeechControls *m_controls = nullptr;
    std::optional<CurrentReadInfo> m_read;
    QHash<QString, QString> m_translated;
    bool m_audiobookActive = false;
    QString m_audiobookKey;
    MediaOwner m_owner = MediaOwner::tts;
    LocalContentCheck m_localCheck;
};

enum class DockPillKind { none, listening, reading };
DockPillKind dockPillKind(const SpeechSnapshot &speech, bool hasCurrentRead);

// The second line of the reading content: which catalogue text (percent read, page k of n, part k of n,
// chapter k of n) with which numbers.
enum class ReadingLineKind { percentRead, pageOf, partOf, chapterOf };
struct ReadingLine {
    ReadingLineKind kind = ReadingLineKind::percentRead;
    int first = 0;  // the percent, or k
    int second = 0; // n
    bool operator==(const ReadingLine &) const = default;
};

bool isAudioFormatName(const QString &format);
QString readingTitle(const CurrentReadInfo &read, const QHash<QString, QString> &translated);
ReadingLine readingLine(const CurrentReadInfo &read);
// The chapter line of the listening views: "Ch. 5 · Title", or "Chapter 5" without a title.
QString listeningSecondLine(int chapterIdx, const QString &chapterTitle);
QString audiobookLocation(const QString &bookKey, std::optional<int> chapter, bool play);
// Where the pill opens the read: the reader when the chapter is on the device (with "?listen=1" when
// listening), else the novel page; the audiobook player or the book reader for books.
QString openReadLocation(const CurrentReadInfo &read, bool listen, bool chapterStored);
// The speech mini player hides while idle, without a novel, and while the reader is the current route.
bool ttsMiniPlayerVisible(const SpeechSnapshot &speech, const QString &location);
enum class NowPlayingBarChoice { none, tts, audiobook };
NowPlayingBarChoice nowPlayingBar(bool audiobookActive, MediaOwner owner, const SpeechSnapshot &speech,
                                  const QString &location, const QString &audiobookKey);

// The QML face of the hub for the pill and the mini players.
class NowPlayingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString readingTitle READ readingTitleText NOTIFY changed)
    Q_PROPERTY(LineKind readingLineKind READ readingLineKind NOTIFY changed)
    Q_PROPERTY(int readingLineFirst READ readingLineFirst NOTIFY changed)
    Q_PROPERTY(int readingLineSecond READ readingLineSecond NOTIFY changed)
    Q_PROPERTY(double readingProgress READ readingProgress NOTIFY changed)
    Q_PROPERTY(bool readIsBook READ readIsBook NOTIFY changed)
    Q_PROPERTY(bool readIsComic READ readIsComic NOTIFY changed)
    Q_PROPERTY(bool readIsAudio READ readIsAudio NOTIFY changed)
    Q_PROPERTY(QString readCoverUrl READ readCoverUrl NOTIFY changed)
    Q_PROPERTY(QString readCdnCoverUrl READ readCdnCoverUrl NOTIFY changed)
    Q_PROPERTY(QString readLocalCoverPath READ readLocalCoverPath NOTIFY changed)
    Q_PROPERTY(QString readAuthor READ readAuthor NOTIFY changed)
    Q_PROPERTY(QString readRawTitle READ readRawTitle NOTIFY changed)
    // The spoken novel's title ("" when the state has none: the view shows its fallback text).
    Q_PROPERTY(QString listeningTitle READ listeningTitle NOTIFY changed)
    Q_PROPERTY(QString listeningLine READ listeningLine NOTIFY changed)
    Q_PROPERTY(QString speechCoverUrl READ speechCoverUrl NOTIFY changed)
    Q_PROPERTY(bool speechPlaying READ speechPlaying NOTIFY changed)
    Q_PROPERTY(bool miniPlayerVisible READ miniPlayerVisible NOTIFY changed)
    Q_PROPERTY(Bar bar READ bar NOTIFY changed)
    // An audiobook is loaded in the player (its bar, not the pill, sits above the dock).
    Q_PROPERTY(bool audiobookActive READ audiobookActive NOTIFY changed)
    // Set by a view while it shows what is spoken: the spoken novel's library row is followed for as long as it
    // stays set and speech is active, and its cover and title reach what plays.
    Q_PROPERTY(bool followSpokenNovel READ followSpokenNovel WRITE setFollowSpokenNovel NOTIFY followSpokenNovelChanged)
public:
    enum Kind { None, Listening, Reading };
    Q_ENUM(Kind)
    enum Bar { NoBar, TtsBar, AudiobookBar };
    Q_ENUM(Bar)
    enum LineKind { PercentRead, PageOf, PartOf, ChapterOf };
    Q_ENUM(LineKind)

    explicit NowPlayingModel(QObject *parent = nullptr);

    Kind kind() const;
    QString readingTitleText() const;
    LineKind readingLineKind() const;
    int readingLineFirst() const;
    int readingLineSecond() const;
    double readingProgress() const;
    bool readIsBook() const;
    bool readIsComic() const;
    bool readIsAudio() const;
    QString readCoverUrl() const;
    QString readCdnCoverUrl() const;
    QString readLocalCoverPath() const;
    QString readAuthor() const;
    QString readRawTitle() const;
    QString listeningTitle() const;
    QString listeningLine() const;
    QString speechCoverUrl() const;
    bool speechPlaying() const;
    bool miniPlayerVisible() const;
    Bar bar() const;
    bool audiobookActive() const { return NowPlayingHub::instance().audiobookActive(); }
    bool followSpokenNovel() const { return m_followSpokenNovel; }
    void setFollowSpokenNovel(bool on);

    // Opens the last read (with listening) from the pill; `coverRect` is the pill cover's scene rectangle
    // (empty when it has not been laid out: no zoom).
    Q_INVOKABLE void openRead(bool listen, const QRectF &coverRect);
    Q_INVOKABLE void openSpokenChapter();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();

signals:
    void changed();
    void followSpokenNovelChanged();

private:
    // Follows the spoken novel's row while asked to and speech of a novel is active; lets go otherwise.
    void syncRowFollow();
    bool m_followSpokenNovel = false;
    QString m_followedKey;
    std::unique_ptr<QObject> m_rowFollow;

    QCoro::Task<> openReadTask(CurrentReadInfo read, bool listen, QRectF coverRect);
    ReadingLine line() const;
};

#pragma once

#include "core/network/open_questions.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AudiobookNotifier;
class AudiobookPartFetcher;

// The QML face of the audiobook controller for the player screen, its popups and failure view, and the mini
// player. With a book key it shows that book (and opens it); without one it follows whatever book is loaded.
// Every control calls the controller; the model keeps nothing of playback itself.
class AudiobookPlayerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookKey READ bookKey WRITE setBookKey NOTIFY bookKeyChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool missingFile READ missingFile NOTIFY changed)
    // A repair of the failure view runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The missing audio can be downloaded again from the free catalogue it came from.
    Q_PROPERTY(bool canDownloadAgain READ canDownloadAgain NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString author READ author NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(int chapterIdx READ chapterIdx NOTIFY changed)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY changed)
    Q_PROPERTY(QVariantList chapters READ chapters NOTIFY chaptersChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed)
    Q_PROPERTY(bool speedActive READ speedActive NOTIFY changed)
    Q_PROPERTY(int streamFailures READ streamFailures NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(double chapterStartMs READ chapterStartMs NOTIFY changed)
    Q_PROPERTY(double chapterLengthMs READ chapterLengthMs NOTIFY changed)
    Q_PROPERTY(QString fetchLabel READ fetchLabel NOTIFY fetchChanged)
    // The sleep timer: its kind, the quick action's label, and the popup's slider value and label.
    Q_PROPERTY(SleepKind sleepKind READ sleepKind NOTIFY changed)
    Q_PROPERTY(QString sleepLabel READ sleepLabel NOTIFY sleepTextChanged)
    Q_PROPERTY(QString sleepValueLabel READ sleepValueLabel NOTIFY sleepTextChanged)
    Q_PROPERTY(double sleepMinutes READ sleepMinutes NOTIFY sleepTextChanged)
    Q_PROPERTY(int sleepChaptersLeft READ sleepChaptersLeft NOTIFY changed)
    // The reader's colours (the player follows the reader theme).
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(bool eink READ eink NOTIFY colorsChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY colorsChanged)
public:
    enum Status { Loading, Active, Failed };
    Q_ENUM(Status)
    enum SleepKind { SleepNone, SleepRunning, SleepHeld, SleepChapters };
    Q_ENUM(SleepKind)

    explicit AudiobookPlayerModel(QObject *parent = nullptr);
    // Tests: over a given controller and downloads.
    AudiobookPlayerModel(AudiobookNotifier &notifier, AudiobookPartFetcher *fetcher, QObject *parent = nullptr);
    ~AudiobookPlayerModel() override;

    QString bookKey() const { return m_bookKey; }
    void setBookKey(const QString &key);
    Status status() const;
    bool missingFile() const;
    bool busy() const { return m_busy; }
    bool canDownloadAgain() const { return m_catalogSource.has_value(); }

    // A question put to the user of this player (title, text): true to go on.
    using Question = std::function<QCoro::Task<bool>(QString title, QString text)>;
    // How a book of the free catalogue is fetched again; installed by that area (nothing offers it otherwise).
    // `sourceOf` turns a stored book (origin, source address, title, author) into the catalogue's item;
    // `download` fetches it and gives the book's key, or none (it tells the user the outcome itself), asking
    // through `ask` before a whole download over a metered network.
    struct CatalogRedownload {
        std::function<std::optional<QVariantMap>(const QString &origin, const QString &sourceUrl, const QString &title,
                                                 const QString &author)>
            sourceOf;
        std::function<QCoro::Task<std::optional<QString>>(QVariantMap source, Question ask)> download;
    };
    static void setCatalogRedownload(CatalogRedownload redownload);
    QString title() const;
    QString author() const;
    QString coverUrl() const;
    QString heading() const;
    int chapterIdx() const;
    int chapterCount() const;
    QVariantList chapters() const { return m_chapters; }
    bool playing() const;
    bool buffering() const;
    double speed() const;
    QString speedLabel() const;
    bool speedActive() const;
    int streamFailures() const;
    double positionMs() const { return double(m_positionMs); }
    double chapterStartMs() const;
    double chapterLengthMs() const;
    QString fetchLabel() const;
    SleepKind sleepKind() const;
    QString sleepLabel() const;
    QString sleepValueLabel() const;
    double sleepMinutes() const;
    int sleepChaptersLeft() const;
    QVariantMap colors() const;
    bool eink() const;
    bool reducedMotion() const;

    // The screen's first frame: open the book, then go to the chapter (-1: none), then play when asked.
    Q_INVOKABLE void start(int chapter, bool autoplay);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekInChapter(double offsetMs);
    Q_INVOKABLE void seekBy(double deltaMs);
    Q_INVOKABLE void nextChapter();
    Q_INVOKABLE void previousChapter();
    Q_INVOKABLE void jumpToChapter(int index);
    Q_INVOKABLE void setSpeed(double speed);
    Q_INVOKABLE void setSleepMinutes(int minutes);
    Q_INVOKABLE void setSleepChapters(int chapters);
    Q_INVOKABLE void cancelSleep();
    // Unloads the book, saved (the mini player's close button).
    Q_INVOKABLE void closeBook();
    // Leaves the player screen (the book plays on).
    Q_INVOKABLE void closeScreen();
    // The mini player's tap: the loaded book's player.
    Q_INVOKABLE void openPlayer();
    // The failure view's repair: pick the audio file again, import it, open the book again.
    Q_INVOKABLE void importAgain();
    Q_INVOKABLE void downloadAgain();
    // The answer to wholeDownloadQuestion `id`.
    Q_INVOKABLE void answerWholeDownload(int id, bool yes);
    // A key of the reader's shortcuts (`key` and `modifiers` of a Qt key event): true when it was handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool isAutoRepeat);

    Q_INVOKABLE QString formatDuration(double ms) const;
    Q_INVOKABLE QString speedText(double speed) const;
    Q_INVOKABLE QVariantMap layoutFor(double width, double height) const;
    Q_INVOKABLE QRectF popupRect(const QRectF &anchor, double cardWidth, double cardHeight, double screenWidth,
                                 double screenHeight) const;
    Q_INVOKABLE bool dragDismisses(double velocityY) const;
    Q_INVOKABLE double chapterScroll(int current) const;
    Q_INVOKABLE QString sleepChipLabel(int chapters) const;

signals:
    void bookKeyChanged();
    void changed();
    void chaptersChanged();
    void positionChanged();
    void fetchChanged();
    void sleepTextChanged();
    void colorsChanged();
    // A rise of the streaming failure count: the screen shows its notice once.
    void streamFailed();
    void closeRequested();
    // "Download again" asks whether to download the whole audiobook over a metered network; answered by
    // answerWholeDownload (a player that goes first answers no).
    void wholeDownloadQuestion(int id, const QString &title, const QString &text);

private:
    static QCoro::Task<bool> ask(QPointer<AudiobookPlayerModel> self, QString title, QString text);

    void stateChanged();
    void rebuildChapters();
    bool mine() const;

    AudiobookNotifier &m_notifier;
    AudiobookPartFetcher *m_fetcher;
    QString m_bookKey;
    QVariantList m_chapters;
    QString m_chaptersOf;
    qint64 m_positionMs = 0;
    int m_lastFailures = 0;
    bool m_busy = false;
    std::optional<QVariantMap> m_catalogSource;
    // Declared last: gone first, so an open question is answered no while the rest of the player still stands.
    OpenQuestions m_questions;
    void findCatalogSource();
};

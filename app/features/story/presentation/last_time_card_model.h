#pragma once

#include "features/story/data/last_time_view.h"
#include "features/story/presentation/story_recap_speaker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

// The welcome-back card of a resumed chapter: the paragraphs last seen, the chapter, the newest highlight and
// the session's cast, or the AI recap of the last session with a listen button; it can write that recap now.
// Set the four inputs, then call load().
class LastTimeCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString familyKey MEMBER m_familyKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY inputsChanged)
    Q_PROPERTY(QString content MEMBER m_content NOTIFY inputsChanged)
    Q_PROPERTY(double scrollShare MEMBER m_scrollShare NOTIFY inputsChanged)
    // Whether the host can open the story sheet (the story button is offered only then, beside a recap).
    Q_PROPERTY(bool canOpenStory MEMBER m_canOpenStory NOTIFY inputsChanged)

    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QStringList paragraphs READ paragraphs NOTIFY changed)
    Q_PROPERTY(QString stoppedText READ stoppedText NOTIFY changed)
    Q_PROPERTY(QString highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QString castText READ castText NOTIFY changed)
    Q_PROPERTY(QString recapText READ recapText NOTIFY changed)
    Q_PROPERTY(QString listenLength READ listenLength NOTIFY changed)
    // "reading" while a recap is written, "idle" without a recap, "hello" with one.
    Q_PROPERTY(QString mood READ mood NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool canListen READ canListen NOTIFY changed)
    Q_PROPERTY(bool offersCatchUp READ offersCatchUp NOTIFY changed)
    Q_PROPERTY(bool offersStory READ offersStory NOTIFY changed)
public:
    explicit LastTimeCardModel(QObject *parent = nullptr);

    bool shown() const;
    QStringList paragraphs() const { return m_view ? m_view->paragraphs : QStringList(); }
    QString stoppedText() const;
    QString highlight() const;
    QString castText() const;
    QString recapText() const;
    QString listenLength() const;
    QString mood() const;
    bool running() const { return m_running; }
    QString progressText() const;
    double progressValue() const;
    QString errorText() const;
    bool listening() const { return m_speaker.listening(); }
    bool canListen() const;
    bool offersCatchUp() const;
    bool offersStory() const { return m_canOpenStory && !recapText().isEmpty(); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void catchUp();
    Q_INVOKABLE void toggleListen();
    // "Not now": stops a recap being spoken first, then `dismissed()`.
    Q_INVOKABLE void notNow();

    // Today's day key (yyyymmdd); tests set another.
    static int &todayKeyOverride();
    static int todayKey();
    // Whether a card with this view shows anything: a return to a novel read before, with something to show.
    static bool shows(const LastTimeView &view);

signals:
    void inputsChanged();
    void changed();
    void dismissed();
    void aiSettingsRequested();

private:
    QCoro::Task<> loadView();
    QCoro::Task<> writeRecap();
    QCoro::Task<> dismiss();
    QString recapLanguage() const;

    QString m_familyKey;
    int m_chapterIdx = 0;
    QString m_content;
    double m_scrollShare = 0.0;
    bool m_canOpenStory = false;
    std::optional<LastTimeView> m_view;
    std::optional<QString> m_freshRecap;
    std::optional<QString> m_freshLang;
    std::optional<QPair<int, int>> m_progress;
    bool m_running = false;
    // The reason kept, not its words: they are made in the language in force when read.
    std::exception_ptr m_failure;
    StoryRecapSpeaker m_speaker;
};

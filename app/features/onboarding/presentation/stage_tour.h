#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The clock of a stage tour: a 900 ms entrance and a scene controller that plays the rows' scenes one after the
// other. Each scene plays its length, the stage holds it for 1.3 s, then the next row plays; after the last
// one the tour rests on its final frame. A tap on a row ends the automatic advance and plays that row. In still
// mode (animations disabled or e-ink, read once at start) everything is shown at once and every scene shows
// its final frame. The notification slide uses it with one row: a tap replays its scene.
class StageTourState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The rows' scene lengths in seconds, fixed for the tour's life.
    Q_PROPERTY(QList<double> seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(double enter READ enter NOTIFY enterChanged)
    Q_PROPERTY(double scene READ scene NOTIFY sceneChanged)
    Q_PROPERTY(int active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool held READ held NOTIFY heldChanged)
    Q_PROPERTY(bool still READ still NOTIFY startedChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(bool advancePending READ advancePending NOTIFY heldChanged)
public:
    explicit StageTourState(QObject *parent = nullptr);

    QList<double> seconds() const { return m_seconds; }
    void setSeconds(const QList<double> &seconds);
    double enter() const { return m_enter; }
    double scene() const { return m_scene; }
    int active() const { return m_active; }
    bool held() const { return m_held; }
    bool still() const { return m_still; }
    bool started() const { return m_started; }
    bool advancePending() const { return m_advance.isActive(); }
    // A row's scene length in whole milliseconds.
    int durationOf(int row) const;

    // The first showing: later calls do nothing.
    Q_INVOKABLE void start(bool still);
    // A tap on a row (or on the notification slide's lock screen): no more automatic advance; the row plays
    // from its beginning (its final frame at once in still mode).
    Q_INVOKABLE void tapRow(int row);
    // Holds row `row` at `seconds` into its scene with the entrance done and nothing moving (screenshots).
    Q_INVOKABLE void freezeAt(int row, double seconds);
    // The scene controller reached its end (public so a test can play a scene's end without waiting).
    void completeScene();

signals:
    void secondsChanged();
    void enterChanged();
    void sceneChanged();
    void activeChanged();
    void heldChanged();
    void startedChanged();

private:
    void play(int row);
    void setScene(double value);
    void setHeld(bool held);

    QList<double> m_seconds;
    double m_enter = 0;
    double m_scene = 0;
    int m_active = 0;
    bool m_held = false;
    bool m_still = false;
    bool m_started = false;
    QVariantAnimation m_enterAnimation;
    QVariantAnimation m_sceneAnimation;
    QTimer m_advance;
};

// The scenes and layout rules for QML (singleton StageScenes): each returns the named values of one moment.
class StageScenesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StageScenes)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QVariantMap paste(double t);
    Q_INVOKABLE static QVariantMap search(double t);
    Q_INVOKABLE static QVariantMap customSource(double t);
    Q_INVOKABLE static QVariantMap importFile(double t, double width);
    Q_INVOKABLE static QVariantMap offline(double t);
    Q_INVOKABLE static QVariantMap listen(double t);
    Q_INVOKABLE static QVariantMap translate(double t, double contentWidth);
    Q_INVOKABLE static QVariantMap priming(double t);
    Q_INVOKABLE static int typedCount(int length, double progress);
    // The listen scene's paragraph; the accent as "r,g,b" (0..255).
    Q_INVOKABLE static QString listenMarkup(int spoken, const QString &accentRgb);
    Q_INVOKABLE static QVariantMap tourLayout(double width, double height);
    Q_INVOKABLE static double wideStageHeight(double height, double paneWidth);
    Q_INVOKABLE static double stageIn(double enter);
    Q_INVOKABLE static double titleIn(double enter);
    Q_INVOKABLE static double rowIn(double enter, int row);
    Q_INVOKABLE static QVariantMap primingLayout(double width, double height);
    Q_INVOKABLE static QVariantMap seal(double size);
    Q_INVOKABLE static double emblemSize(double windowHeight);
    Q_INVOKABLE static QVariantMap sealFrame(double size, double ring, double disc, double mark, double swash,
                                             double sweep, double orbit, double breathe);
    Q_INVOKABLE static QVariantList swashPiece(double w, double h, double progress);
    Q_INVOKABLE static QVariantMap welcomeEntrance(double enter);
    Q_INVOKABLE static QVariantMap themeEntrance(double enter);
    Q_INVOKABLE static int welcomeEntranceMs();
    Q_INVOKABLE static int themeEntranceMs();
};

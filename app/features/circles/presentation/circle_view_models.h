#pragma once

#include "features/circles/domain/circle_models.h"
#include "features/circles/presentation/providers/circles_providers.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// How many small lamps stand for a circle, and how many of them burn: one per member up to 14; a larger
// circle is drawn as 14 with its lit share rounded (halves away from zero).
QList<bool> circleMiniLamps(qint64 members, qint64 lit);

// The members a circle screen shows: blocked readers left out; the user first, then lit before unlit, later
// light first.
QList<CircleMember> visibleCircleMembers(const QList<CircleMember> &members, const QSet<QString> &blocked);
// Role, country and light time (or "not lit yet"), joined with " · ".
QString circleMemberMeta(const CircleMember &member);

// The QML face of the circles' shared state (singleton `Circles`).
struct CirclesForeign {
    Q_GADGET
    QML_FOREIGN(Circles)
    QML_NAMED_ELEMENT(Circles)
    QML_SINGLETON
public:
    static Circles *create(QQmlEngine *, QJSEngine *);
};

// The user's circles, one value for every view that shows them: fetched when the first of them is made and
// again after every invalidation, one request however many views watch, and dropped when the last one goes (the
// next view fetches afresh). Without an account it holds no circles and a limit of 10, without a request.
// Failures leave it empty and say nothing.
class MyCirclesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList circles READ circles NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int max READ max NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString entryLine READ entryLine NOTIFY changed)
public:
    explicit MyCirclesModel(QObject *parent = nullptr);
    ~MyCirclesModel() override;

    bool enabled() const;
    bool loaded() const { return value().has_value(); }
    QVariantList circles() const;
    int count() const { return value() ? int(value()->circles.size()) : 0; }
    int max() const { return value() ? int(value()->max) : 10; }
    QString heading() const;
    QString entryLine() const;
    const std::optional<MyCircles> &value() const;
    QStringList ids() const;

    // Fetches the user's circles again for every view that shows them.
    Q_INVOKABLE void reload();

signals:
    void changed();
};

// One circle's room as its members see it tonight: the detail (kept through reloads and failed reloads), the
// visible members and their counts, the filter, and the actions of the rows, the menu and the member sheet.
// One action at a time runs through the busy flag; outcomes are short messages in the window's message bar.
class CircleScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString circleId READ circleId WRITE setCircleId NOTIFY circleIdChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString about READ about NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString sparksText READ sparksText NOTIFY changed)
    Q_PROPERTY(bool requestsBanner READ requestsBanner NOTIFY changed)
    Q_PROPERTY(QString requestsText READ requestsText NOTIFY changed)
    Q_PROPERTY(bool showFilters READ showFilters NOTIFY changed)
    Q_PROPERTY(QStringList filterLabels READ filterLabels NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList globeLamps READ globeLamps NOTIFY changed)
    Q_PROPERTY(QString globeHome READ globeHome NOTIFY changed)
    Q_PROPERTY(QVariantMap menu READ menu NOTIFY changed)
public:
    enum Filter { All, Lit, Lines, NotYet };
    Q_ENUM(Filter)
    explicit CircleScreenModel(QObject *parent = nullptr);

    QString circleId() const { return m_circleId; }
    void setCircleId(const QString &id);
    bool loaded() const { return m_detail.has_value(); }
    bool failed() const { return m_failed && !m_detail; }
    bool busy() const { return m_busy; }
    int filter() const { return m_filter; }
    void setFilter(int filter);
    QString title() const { return m_detail ? m_detail->circle.name : QString(); }
    QString about() const { return m_detail ? m_detail->circle.about : QString(); }
    QString header() const;
    QString sparksText() const;
    bool requestsBanner() const;
    QString requestsText() const;
    bool showFilters() const { return m_detail && m_detail->circle.members > 12; }
    QStringList filterLabels() const;
    QVariantList rows() const;
    QVariantList globeLamps() const;
    QString globeHome() const;
    // What the circle menu offers: name, mode line, invite link, switches and the role's rows.
    QVariantMap menu() const;
    const std::optional<CircleDetail> &detail() const { return m_detail; }
    QList<CircleMember> visibleMembers() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void spark(const QString &userId);
    // The invitation text to the clipboard; nothing without an invite code.
    Q_INVOKABLE void share();
    Q_INVOKABLE void toggleShowTitle();
    Q_INVOKABLE void rotateInvite();
    // Ends with leaveFinished() whatever the outcome; the screen then closes.
    Q_INVOKABLE void leave();
    // What the member sheet offers for this member (never the user's own).
    Q_INVOKABLE QVariantMap memberOffer(const QString &userId) const;
    // Carries out a member sheet's key; ends with memberActionFinished(ok). "block" and "report" are the
    // moderation dialogs' and only hide the line here ("report") afterwards.
    Q_INVOKABLE void memberAction(const QString &userId, const QString &key);

signals:
    void circleIdChanged();
    void changed();
    void busyChanged();
    void leaveFinished();
    void memberActionFinished(bool ok);
    // A fetch of the circle ended: empty when the detail arrived, else what went wrong.
    void refreshed(const QString &error);

private:
    QCoro::Task<> fetch(int generation);
    QCoro::Task<> run(QCoro::Task<> action, QString done, bool thenMyCircles = false);
    QCoro::Task<> runMember(CircleMember member, QString key);
    QCoro::Task<> runLeave();
    std::optional<CircleMember> memberById(const QString &userId) const;
    bool hasLine(const CircleMember &m) const;

    QString m_circleId;
    std::optional<CircleDetail> m_detail;
    bool m_failed = false;
    bool m_busy = false;
    int m_filter = All;
    int m_generation = 0;
};

// The join requests of one circle, with the decisions taken while the sheet is open.
class CircleRequestsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString circleId READ circleId WRITE setCircleId NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Loading the list failed: the spinner stays, still, until the sheet is opened again.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList requests READ requests NOTIFY changed)
    Q_PROPERTY(int undecided READ undecided NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
public:
    explicit CircleRequestsModel(QObject *parent = nullptr);
    QString circleId() const { return m_circleId; }
    void setCircleId(const QString &id);
    bool loaded() const { return m_requests.has_value(); }
    bool failed() const { return m_failed; }
    QVariantList requests() const;
    int undecided() const;
    QString countLine() const;
    Q_INVOKABLE void decide(const QString &userId, bool welcome);

signals:
    void changed();

private:
    QCoro::Task<> fetch();
    QCoro::Task<> send(QString userId, bool welcome);

    QString m_circleId;
    std::optional<QList<CircleRequest>> m_requests;
    bool m_failed = false;
    QHash<QString, bool> m_decided;
};

// Find a circle: the search text taken 500 ms after the last change, trimmed; the language filter; the
// results; joins from rows (open circles only; the others go to the preview).
class CircleFindModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool myLanguage READ myLanguage WRITE setMyLanguage NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The last search failed: its ring stays, still, until the query or the filter changes.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // "signIn", "tooMany" or "form": what the Start tab shows.
    Q_PROPERTY(QString startState READ startState NOTIFY changed)
    Q_PROPERTY(QString tooManyText READ tooManyText NOTIFY changed)
public:
    explicit CircleFindModel(QObject *parent = nullptr);
    bool start() const { return m_start; }
    void setStart(bool start);
    QString query() const { return m_query; }
    bool myLanguage() const { return m_myLanguage; }
    void setMyLanguage(bool on);
    bool loaded() const { return m_results.has_value(); }
    bool failed() const { return m_failed; }
    QVariantList results() const;
    bool signedIn() const;
    QString startState() const;
    QString tooManyText() const;
    // The language sent while the filter is on: the application's.
    QString languageCode() const;

    Q_INVOKABLE void setSearchText(const QString &text);
    // Open circles are joined here and end with openCircle(id); the others end with openPreview(id).
    Q_INVOKABLE void join(const QString &circleId);
    static constexpr int kSearchPauseMs = 500;

signals:
    void changed();
    void openCircle(const QString &circleId);
    void openPreview(const QString &circleId);

private:
    QCoro::Task<> fetch(int generation);
    QCoro::Task<> runJoin(QString circleId);
    void search();

    bool m_start = false;
    QString m_query;
    QString m_pending;
    bool m_myLanguage = false;
    QTimer m_timer;
    std::optional<QList<CircleSummary>> m_results;
    bool m_failed = false;
    QSet<QString> m_joining;
    MyCirclesModel m_mine;
    int m_generation = 0;
};

// What a reader who is not a member sees of a circle, by id or by invite code, and the one action that fits
// the reader's standing. Joining always needs the reader's press.
class CirclePreviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString circleId READ circleId WRITE setCircleId NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool byCode READ byCode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
public:
    explicit CirclePreviewModel(QObject *parent = nullptr);
    QString circleId() const { return m_circleId; }
    void setCircleId(const QString &id);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool byCode() const { return !m_code.isEmpty(); }
    bool loaded() const { return m_preview.has_value(); }
    bool failed() const { return m_failed && !m_preview; }
    bool busy() const { return m_busy; }
    bool signedIn() const;
    // The texts and flags of the loaded preview: status ("none", "requested", "member", "banned"), showNote,
    // primaryLabel, modeLabel, facts, lampsLit, nightstand, inCount, faces, name, about, id.
    QVariantMap view() const;
    const std::optional<CirclePreview> &preview() const { return m_preview; }

    Q_INVOKABLE void reload();
    // Ends with openCircle(id) when the join let the reader in (by code, or an open circle).
    Q_INVOKABLE void join(const QString &note);
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void openCircle(const QString &circleId);

private:
    QCoro::Task<> fetch(int generation);
    QCoro::Task<> runJoin(QString note);
    QCoro::Task<> runCancel();

    QString m_circleId;
    QString m_code;
    std::optional<CirclePreview> m_preview;
    bool m_failed = false;
    bool m_busy = false;
    int m_generation = 0;
    MyCirclesModel m_mine;
};

// The form that starts a circle or changes one the reader owns.
class CircleFormModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString editId READ editId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString about READ about WRITE setAbout NOTIFY changed)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(bool sizeOpen READ sizeOpen WRITE setSizeOpen NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
public:
    explicit CircleFormModel(QObject *parent = nullptr);
    QString editId() const { return m_edit ? m_edit->id : QString(); }
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString about() const { return m_about; }
    void setAbout(const QString &v);
    QString mode() const { return circleModeWire(m_mode); }
    void setMode(const QString &wire);
    int size() const { return int(m_size); }
    void setSize(int size);
    bool sizeOpen() const { return m_sizeOpen; }
    void setSizeOpen(bool open);
    bool saving() const { return m_saving; }
    // In edit mode nothing is saved before the edited circle has arrived: until then the form would create.
    bool canSave() const { return !m_saving && !m_editPending && !m_name.trimmed().isEmpty(); }
    QString saveLabel() const;

    // Edit mode for this circle (the user's summary of it from the circle screen).
    Q_INVOKABLE void editCircle(const QString &circleId);
    void edit(const CircleSummary &circle);
    // Ends with saved(id) or a message.
    Q_INVOKABLE void save();

signals:
    void changed();
    void saved(const QString &circleId);

private:
    QCoro::Task<> runSave();
    QCoro::Task<> fetchForEdit(QString circleId);

    std::optional<CircleSummary> m_edit;
    bool m_editPending = false;
    QString m_name;
    QString m_about;
    CircleMode m_mode = CircleMode::Request;
    qint64 m_size = 50;
    bool m_sizeOpen = false;
    bool m_saving = false;
};

// The card after the user's lamp is lit that asks for the day's line and sends it to the chosen circles. It
// shows nothing once "lamps_line_day" holds today (after "Not tonight" or a send).
class LampLineComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QVariantList circles READ circles NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString posted READ posted NOTIFY changed)
public:
    static constexpr int kMaxLength = 140;
    explicit LampLineComposerModel(QObject *parent = nullptr);
    bool shown() const;
    QVariantList circles() const;
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString counter() const;
    bool canSend() const;
    bool sending() const { return m_sending; }
    QString posted() const { return m_posted; }
    QStringList selected() const { return m_selected.value_or(QStringList()); }

    Q_INVOKABLE void toggle(const QString &circleId);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void send();

signals:
    void changed();

private:
    void followCircles();
    void finish();
    QCoro::Task<> runSend();

    MyCirclesModel m_mine;
    bool m_doneToday = false;
    std::optional<QStringList> m_selected;
    QString m_text;
    QString m_posted;
    bool m_sending = false;
};


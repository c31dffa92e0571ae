#pragma once

#include "features/reader/surfaces/curl/page_curl.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// A page leaving a chapter in the curl style: its image and where it was on screen, the chapter it left, the
// direction, the leaf and the grab height of the turn, and the theme's background for the sheet views.
struct ChapterCurlLeave {
    bool alreadyTurned = false; // the curl onto this image was played already (a turn onto the title sheet)
    QImage image;
    QRectF rect; // global
    double pixelRatio = 1;
    int chapterIdx = 0;
    bool forward = true;
    QSizeF leafSize;
    double leafLeft = 0;
    double grabY = 0;
    QColor background;
};

// Carries a page turn across a chapter change: the leaving reader hands over its captured sheet, the arriving
// one its first shown sheet, and the stage plays one curl between the two. Owned by the reader screen for its
// lifetime. It owns the images it holds; an image it does not take is dropped at once.
class ChapterCurlHandoff : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasLeave READ hasLeave NOTIFY changed)
    Q_PROPERTY(bool hasArrival READ hasArrival NOTIFY changed)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(int leaveChapterIdx READ leaveChapterIdx NOTIFY changed)
    Q_PROPERTY(bool leaveForward READ leaveForward NOTIFY changed)
    Q_PROPERTY(bool leaveAlreadyTurned READ leaveAlreadyTurned NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
public:
    using QObject::QObject;

    void leave(ChapterCurlLeave leave);
    // The grab of a leaving sheet from QML (grabToImage answers later: the leave is handed over when it does);
    // `picture` is the grab itself (see takeGrabbedPicture) or a picture.
    Q_INVOKABLE void leaveSheet(const QVariant &picture, const QRectF &globalRect, double pixelRatio, int chapterIdx,
                                bool forward, bool alreadyTurned, double leafWidth, double leafHeight, double leafLeft,
                                double grabY, const QColor &background);
    // The arriving chapter's shown sheet, the grab or a picture; a grab that failed ends the hand-off.
    Q_INVOKABLE void arrive(int chapterIdx, const QRectF &globalRect, const QVariant &picture);
    Q_INVOKABLE void clear();

    bool hasLeave() const { return m_leave.has_value(); }
    bool hasArrival() const { return m_arrival.has_value(); }
    int generation() const { return m_generation; }
    const std::optional<ChapterCurlLeave> &currentLeave() const { return m_leave; }
    QImage arrivalImage() const { return m_arrival ? m_arrival->first : QImage(); }
    std::optional<QRectF> arrivalRect() const { return m_arrival ? std::optional<QRectF>(m_arrival->second) : std::nullopt; }
    int leaveChapterIdx() const { return m_leave ? m_leave->chapterIdx : -1; }
    bool leaveForward() const { return m_leave ? m_leave->forward : true; }
    bool leaveAlreadyTurned() const { return m_leave && m_leave->alreadyTurned; }
    QColor background() const { return m_leave ? m_leave->background : QColor(); }

signals:
    void changed();

private:
    std::optional<ChapterCurlLeave> m_leave;
    std::optional<std::pair<QImage, QRectF>> m_arrival;
    int m_generation = 0;
};

// The stage's state around the reader body: shows the leaving page where it was while the new chapter loads,
// plays the curl (its own controller) once the arriving page matches in size, and clears the hand-off when the
// curl settles, when its timer runs out (700 ms, 1600 ms after a turn onto the title sheet), when nothing can
// arrive (the chapter did not change and nothing loads) or when a press hurries it.
class ChapterCurlStageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChapterCurlHandoff *handoff READ handoff WRITE setHandoff NOTIFY changed)
    Q_PROPERTY(QQuickItem *stage MEMBER m_stage NOTIFY changed)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY changed)
    Q_PROPERTY(bool loading MEMBER m_loading NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(bool curling READ curling NOTIFY changed)
    Q_PROPERTY(QRectF placement READ placement NOTIFY changed)
    Q_PROPERTY(PageCurl *curl READ curl CONSTANT)
public:
    explicit ChapterCurlStageState(QObject *parent = nullptr);

    ChapterCurlHandoff *handoff() const { return m_handoff; }
    void setHandoff(ChapterCurlHandoff *handoff);
    bool showing() const { return m_handoff && m_handoff->hasLeave() && m_placement.has_value(); }
    bool curling() const { return m_curling; }
    QRectF placement() const { return m_placement.value_or(QRectF()); }
    PageCurl *curl() const { return m_curl; }
    // A press on the overlay: finishes a running curl at once, else drops the overlay.
    Q_INVOKABLE void hurry();

signals:
    void changed();

private:
    void onHandoff();

    QPointer<ChapterCurlHandoff> m_handoff;
    QPointer<QQuickItem> m_stage;
    int m_chapterIdx = -1;
    bool m_loading = false;
    PageCurl *m_curl;
    QTimer m_timer;
    int m_seenGeneration = 0;
    bool m_curling = false;
    std::optional<QRectF> m_placement;
};

class HandoffTextureProvider;

// One image of the hand-off ("leave" or "arrival"), stretched over the item; drawn through paintIntoTexture, so
// no sheet-sized picture is kept beside the hand-off's image and the texture. The curl's shader samples that
// texture directly: a layer of the item would render the same picture into another sheet-sized texture (with
// its depth-stencil buffer), three of them at every chapter crossing.
class HandoffImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChapterCurlHandoff *handoff READ handoff WRITE setHandoff NOTIFY changed)
    Q_PROPERTY(QString which MEMBER m_which NOTIFY changed)
public:
    explicit HandoffImage(QQuickItem *parent = nullptr);
    ~HandoffImage() override;
    ChapterCurlHandoff *handoff() const { return m_handoff; }
    void setHandoff(ChapterCurlHandoff *handoff);
    void paint(QPainter *painter) override;
    // The texture of the item's own node (render thread).
    bool isTextureProvider() const override { return true; }
    QSGTextureProvider *textureProvider() const override;

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void releaseResources() override;

private:
    QPointer<ChapterCurlHandoff> m_handoff;
    QString m_which = QStringLiteral("leave");
    // Made and used on the render thread; the texture it hands out is the node's, replaced at each repaint.
    mutable HandoffTextureProvider *m_provider = nullptr;
    QSGNode *m_node = nullptr;
};

/*
 * A page turn crosses a chapter change here in two steps, each announced by the hand-off's
 * `changed` signal. `leave` stores the old sheet and raises the generation, which makes the stage
 * place that sheet, start its timeout and wait. `arrive` adds the new sheet, and the stage then
 * either plays the curl or drops the hand-off. Every ending goes through
 * `ChapterCurlHandoff::clear`, whose `changed` brings the stage back to rest. `HandoffImage`
 * repaints on the same signal and offers its texture to the curl's shader.
 */
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "shared/components/painted_texture.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGSimpleTextureNode>
#include <QSGTextureProvider>

void ChapterCurlHandoff::leave(ChapterCurlLeave leave)
{
    // An arrival belongs to the leave it answered, so a new leave must not inherit the old one.
    m_arrival.reset();
    m_leave = std::move(leave);
    // The number tells a listener that a new leave came, even when it replaced another that was
    // never cleared.
    ++m_generation;
    emit changed();
}

void ChapterCurlHandoff::leaveSheet(const QVariant &picture, const QRectF &globalRect, double pixelRatio,
                                    int chapterIdx, bool forward, bool alreadyTurned, double leafWidth,
                                    double leafHeight, double leafLeft, double grabY, const QColor &background)
{
    const QImage image = takeGrabbedPicture(picture);
    if (image.isNull())
        return;
    leave({alreadyTurned, image, globalRect, pixelRatio, chapterIdx, forward, QSizeF(leafWidth, leafHeight), leafLeft,
           grabY, background});
}

void ChapterCurlHandoff::arrive(int chapterIdx, const QRectF &globalRect, const QVariant &picture)
{
    const QImage image = takeGrabbedPicture(picture);
    // Only a failed grab ends the hand-off; a null plain picture is ignored below. The grab can
    // still be recognised here because taking its picture only schedules its deletion.
    if (image.isNull() && isGrab(picture)) {
        clear();
        return;
    }
    // The first accepted arrival wins, and a sheet of the chapter being left is refused, since the
    // old reader may still be showing.
    if (!m_leave || m_arrival || chapterIdx == m_leave->chapterIdx || image.isNull())
        return; // the image is not taken
    m_arrival = std::pair{image, globalRect};
    emit changed();
}

void ChapterCurlHandoff::clear()
{
    // Emitting nothing when already empty keeps repeated calls from waking the listeners again.
    if (!m_leave)
        return;
    m_leave.reset();
    m_arrival.reset();
    emit changed();
}

ChapterCurlStageState::ChapterCurlStageState(QObject *parent) : QObject(parent), m_curl(new PageCurl(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_handoff)
            m_handoff->clear();
    });
    // The controller has ended its turn before it reports, so the abort that this clear leads to
    // finds no turn and does nothing.
    connect(m_curl, &PageCurl::settled, this, [this] {
        if (m_handoff)
            m_handoff->clear();
    });
}

void ChapterCurlStageState::setHandoff(ChapterCurlHandoff *handoff)
{
    if (handoff == m_handoff)
        return;
    if (m_handoff)
        disconnect(m_handoff, nullptr, this, nullptr);
    m_handoff = handoff;
    if (m_handoff) {
        // A leave already held when the hand-off is attached counts as seen, so it is not placed.
        m_seenGeneration = m_handoff->generation();
        connect(m_handoff, &ChapterCurlHandoff::changed, this, &ChapterCurlStageState::onHandoff);
    }
    emit changed();
}

void ChapterCurlStageState::onHandoff()
{
    if (!m_handoff)
        return;
    const std::optional<ChapterCurlLeave> &leave = m_handoff->currentLeave();
    if (!leave) {
        m_timer.stop();
        m_curling = false;
        m_curl->abort();
        m_placement.reset();
        emit changed();
        return;
    }
    if (m_handoff->generation() != m_seenGeneration) {
        m_seenGeneration = m_handoff->generation();
        m_curling = false;
        m_curl->abort();
        // Without a sized stage there is nowhere to show the sheet. `clear` re-enters this slot
        // through `changed` and empties the optional that `leave` refers to, so return without
        // reading it again.
        if (!m_stage || m_stage->width() <= 0 || m_stage->height() <= 0) {
            m_handoff->clear();
            return;
        }
        m_placement = QRectF(m_stage->mapFromGlobal(leave->rect.topLeft()), leave->rect.size());
        m_timer.start(leave->alreadyTurned ? 1600 : 700);
        emit changed();
        // When the chapter did not change and nothing loads, nothing will arrive.
        const int generation = m_seenGeneration;
        // Waiting for the next pass of the event loop gives the chapter index and loading
        // properties time to follow the turn. The captured generation keeps this check from
        // clearing a newer leave.
        QTimer::singleShot(0, this, [this, generation] {
            if (!m_handoff || m_handoff->generation() != generation || m_curling || m_loading)
                return;
            if (m_handoff->currentLeave() && m_chapterIdx == m_handoff->currentLeave()->chapterIdx)
                m_handoff->clear();
        });
        return;
    }
    if (m_handoff->hasArrival() && !m_curl->active()) {
        // Its curl has been seen already, so the arrival only has to uncover the new page.
        if (leave->alreadyTurned) {
            m_handoff->clear();
            return;
        }
        const QRectF arrival = *m_handoff->arrivalRect();
        // Half a unit of difference is accepted in each dimension: widths of 800 and 800.4 curl,
        // 800 and 801 do not.
        if (std::abs(arrival.width() - leave->rect.width()) <= 0.5
            && std::abs(arrival.height() - leave->rect.height()) <= 0.5) {
            m_timer.stop();
            // Set this before `animate`: a leaf without width settles inside that call, and the
            // resulting clear must be the last to write the flag.
            m_curling = true;
            emit changed();
            // The last argument is `startGone`. A forward leave starts flat and turns away; a
            // backward one starts turned away and comes back flat. The sheet number is a fixed 0,
            // as the settled slot ignores it.
            m_curl->controller().animate(true, 0, leave->leafSize, leave->leafLeft, leave->grabY, !leave->forward);
            return;
        }
        m_handoff->clear(); // another size: no curl
    }
}

void ChapterCurlStageState::hurry()
{
    // Finishing the curl emits `settled`, which clears the hand-off, so both branches end in the
    // same state.
    if (m_curling)
        m_curl->finishNow();
    else if (m_handoff)
        m_handoff->clear();
}

class HandoffTextureProvider : public QSGTextureProvider
{
public:
    QSGTexture *texture() const override { return m_texture; }
    void setTexture(QSGTexture *texture)
    {
        if (texture == m_texture)
            return;
        // The pointer is borrowed from the paint node and never deleted here.
        m_texture = texture;
        emit textureChanged();
    }

private:
    QSGTexture *m_texture = nullptr;
};

namespace {
QSGTexture *nodeTexture(QSGNode *node)
{
    // The cast is unchecked, so only a node made by `paintIntoTexture` may be passed in.
    return node ? static_cast<QSGSimpleTextureNode *>(node)->texture() : nullptr;
}
} // namespace

HandoffImage::HandoffImage(QQuickItem *parent) : QQuickPaintedItem(parent) {}

HandoffImage::~HandoffImage()
{
    // Out of a window nothing renders, so nothing reads the provider any more.
    delete m_provider;
}

QSGTextureProvider *HandoffImage::textureProvider() const
{
    // Made on first request. If the item was painted before, the provider gets the existing
    // texture at once; otherwise it holds null until the next `updatePaintNode`.
    if (!m_provider) {
        m_provider = new HandoffTextureProvider;
        m_provider->setTexture(nodeTexture(m_node));
    }
    return m_provider;
}

void HandoffImage::releaseResources()
{
    // The node and its texture go with the scene graph's copy of the item; the provider goes on the render thread,
    // after anything that sampled it this frame.
    m_node = nullptr;
    if (m_provider && window()) {
        // The job captures the bare provider, not the item, so it can run after the item is gone.
        // Without a window the provider stays for the destructor to delete.
        HandoffTextureProvider *provider = m_provider;
        m_provider = nullptr;
        window()->scheduleRenderJob(QRunnable::create([provider] { delete provider; }),
                                    QQuickWindow::AfterSwapStage);
    }
    QQuickPaintedItem::releaseResources();
}

void HandoffImage::setHandoff(ChapterCurlHandoff *handoff)
{
    if (handoff == m_handoff)
        return;
    if (m_handoff)
        disconnect(m_handoff, nullptr, this, nullptr);
    m_handoff = handoff;
    if (m_handoff)
        connect(m_handoff, &ChapterCurlHandoff::changed, this, [this] { update(); });
    emit changed();
    update();
}

QSGNode *HandoffImage::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Repainting may change the node or its texture, so the provider is updated in the same pass,
    // before a shader can sample a stale pointer.
    m_node = paintIntoTexture(*this, oldNode);
    if (m_provider)
        m_provider->setTexture(nodeTexture(m_node));
    return m_node;
}

void HandoffImage::paint(QPainter *painter)
{
    if (!m_handoff)
        return;
    // Any value other than "arrival" selects the leaving image. A side that is not held gives a
    // null image and paints nothing.
    const QImage image = m_which == QLatin1String("arrival")
                             ? m_handoff->arrivalImage()
                             : (m_handoff->currentLeave() ? m_handoff->currentLeave()->image : QImage());
    if (!image.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), image);
}

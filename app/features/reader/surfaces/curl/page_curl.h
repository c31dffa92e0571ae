#pragma once

#include "features/reader/surfaces/curl/page_curl_controller.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The picture of a finished grab handed over from a script (its QQuickItemGrabResult), or a picture given as is.
// The grab is freed at once: left to the script engine, which frees it only when it next collects garbage, it
// kept a sheet-sized picture alive for every chapter turn, and a run of quick turns held several at a time.
QImage takeGrabbedPicture(const QVariant &picture);
// Whether `picture` is such a grab (a null picture from one is a grab that failed).
bool isGrab(const QVariant &picture);

// The QML face of one PageCurlController: the turn, the leaf and the fold as properties for the sheet views,
// the controller's operations as invokables, and `settled` when a turn ends by itself.
class PageCurl : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY turnChanged)
    Q_PROPERTY(int turnSheet READ turnSheet NOTIFY turnChanged)
    Q_PROPERTY(bool turnForward READ turnForward NOTIFY turnChanged)
    Q_PROPERTY(double leafWidth READ leafWidth NOTIFY changed)
    Q_PROPERTY(double leafHeight READ leafHeight NOTIFY changed)
    Q_PROPERTY(double leafLeft READ leafLeft NOTIFY changed)
    Q_PROPERTY(bool hasFold READ hasFold NOTIFY changed)
    Q_PROPERTY(double foldX READ foldX NOTIFY changed)
    Q_PROPERTY(double foldY READ foldY NOTIFY changed)
    Q_PROPERTY(double normalX READ normalX NOTIFY changed)
    Q_PROPERTY(double normalY READ normalY NOTIFY changed)
    Q_PROPERTY(double radius READ radius NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
public:
    explicit PageCurl(QObject *parent = nullptr);
    PageCurlController &controller() { return m_controller; }

    bool active() const { return m_controller.active(); }
    int turnSheet() const { return m_controller.turn() ? m_controller.turn()->sheet : -1; }
    bool turnForward() const { return m_controller.turn() ? m_controller.turn()->forward : true; }
    double leafWidth() const { return m_controller.leafSize().width(); }
    double leafHeight() const { return m_controller.leafSize().height(); }
    double leafLeft() const { return m_controller.leafLeft(); }
    bool hasFold() const { return m_controller.fold().has_value(); }
    double foldX() const { return m_controller.fold() ? m_controller.fold()->point.x() : 0; }
    double foldY() const { return m_controller.fold() ? m_controller.fold()->point.y() : 0; }
    double normalX() const { return m_controller.fold() ? m_controller.fold()->normal.x() : 1; }
    double normalY() const { return m_controller.fold() ? m_controller.fold()->normal.y() : 0; }
    double radius() const { return m_controller.fold() ? m_controller.fold()->radius : 0.5; }
    double progress() const { return m_controller.progress(); }

    Q_INVOKABLE bool isTurning(int sheet) const { return m_controller.isTurning(sheet); }
    Q_INVOKABLE bool isBeneath(int sheet) const { return m_controller.isBeneath(sheet); }
    Q_INVOKABLE void begin(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY);
    Q_INVOKABLE void beginGone(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY,
                               bool startGone);
    Q_INVOKABLE void dragTo(double x, double y) { m_controller.dragTo({x, y}); }
    Q_INVOKABLE void release(bool complete) { m_controller.release(complete); }
    Q_INVOKABLE void animate(bool forward, int sheet, double leafW, double leafH, double leafLeft, double grabY);
    Q_INVOKABLE void finishNow() { m_controller.finishNow(); }
    Q_INVOKABLE void abort() { m_controller.abort(); }
    // The back colour of a page of this background (the curl's paper).
    Q_INVOKABLE QColor backColor(const QColor &background) const { return curlBackColor(background); }

signals:
    void changed();
    void turnChanged();
    void settled(int sheet);

private:
    PageCurlController m_controller;
};

// The crease drawing used where the shader cannot run (the software renderer): the flat part of the page,
// nothing where the leaf lifted off, and the back of the leaf folded over the flat part.
class PageCurlCrease : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PageCurl *curl READ curl WRITE setCurl NOTIFY curlChanged)
    Q_PROPERTY(QColor paperColor MEMBER m_paper NOTIFY curlChanged)
public:
    explicit PageCurlCrease(QQuickItem *parent = nullptr);
    PageCurl *curl() const { return m_curl; }
    void setCurl(PageCurl *curl);
    // The image of the sheet, grabbed when the turn began (the grab, or its picture).
    Q_INVOKABLE void setSnapshot(const QVariant &picture) { m_image = takeGrabbedPicture(picture); update(); }
    void paint(QPainter *painter) override;

signals:
    void curlChanged();

private:
    PageCurl *m_curl = nullptr;
    QColor m_paper = Qt::white;
    QImage m_image;
};

// Whether the scene graph of this window can run the curl shader (not on the software renderer).
class CurlSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The curl shader could not be made (a missing or unreadable program): the crease is drawn from then on.
    Q_PROPERTY(bool shaderFailed READ shaderFailed NOTIFY shaderFailedChanged)
public:
    using QObject::QObject;
    // Whether the window can run the curl shader, its program (a resource or a file) can be read, and it has
    // not failed in this run. An unreadable program is looked for once per run.
    Q_INVOKABLE bool shaderAvailable(QQuickItem *item, const QUrl &program) const;
    static bool shaderFailed() { return failed(); }
    // Told by a curl whose shader ended in an error; every later turn of the run draws the crease.
    Q_INVOKABLE void reportShaderFailure();

signals:
    void shaderFailedChanged();

private:
    static bool &failed();
};

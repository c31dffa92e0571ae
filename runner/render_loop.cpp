#include "render_loop.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStringList>

bool isSoftwareRasteriser(const QString &renderer)
{
    // Mesa's llvmpipe and softpipe, its old swrast, and what a VirtualBox guest or a bare X server reports.
    static const QStringList kSoftware = {QStringLiteral("llvmpipe"), QStringLiteral("softpipe"),
                                          QStringLiteral("swrast"), QStringLiteral("software rasterizer")};
    for (const QString &name : kSoftware) {
        if (renderer.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString chooseRenderLoop()
{
    if (qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        return {};
    const QString backend = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (!backend.isEmpty() && backend != QLatin1String("rhi") && backend != QLatin1String("opengl"))
        return {};
    const QString api = qEnvironmentVariable("QSG_RHI_BACKEND");
    if (!api.isEmpty() && api != QLatin1String("opengl"))
        return {};
    // The context the application shares with the web engine is made with the application, so asking it loads
    // no driver the first frame would not load anyway.
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    QOpenGLContext own;
    QOpenGLContext *context = shared;
    if (!context) {
        if (!own.create())
            return {};
        context = &own;
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return {};
    const auto *text = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    const QString renderer = text ? QString::fromLatin1(text) : QString();
    context->doneCurrent();
    if (isSoftwareRasteriser(renderer))
        qputenv("QSG_RENDER_LOOP", "basic");
    return renderer;
}

void limitImageAtlas()
{
    // Qt Quick packs small images into one atlas texture sized from the window (2048x1024 for a window of
    // 1280x800), allocated whole however little it holds. Drawn by a software rasteriser, that texture is the
    // process's own memory: 8 MiB of it while a book is read. Images that do not fit a smaller atlas get
    // textures of their own, drawn the same.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH"))
        qputenv("QSG_ATLAS_WIDTH", "1024");
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT"))
        qputenv("QSG_ATLAS_HEIGHT", "512");
}

void leaveOutDepthBuffer()
{
    // Qt Quick draws opaque items front to back against a depth buffer, so that a GPU skips what lies beneath
    // them. A software rasteriser pays for the buffer in its own memory: without it the peak while a book's pages
    // are turned is 15 MiB lower and the figure after the turns 3 lower, and drawn back to front a turn's frames
    // take no longer.
    if (!qEnvironmentVariableIsSet("QSG_NO_DEPTH_BUFFER"))
        qputenv("QSG_NO_DEPTH_BUFFER", "1");
}

void deliverUpdatesAtOnce()
{
    // Qt's platform layer holds each update request 5 ms before it delivers it (QT_QPA_UPDATE_IDLE_TIME), so that
    // the requests of a moment make one frame; the basic render loop makes one frame of every request that
    // arrives before it draws anyway, and advances animations on its own timer, so the wait only delays each
    // change on screen: a flash of speed reading showed 5 ms late, most of a frame.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

#pragma once

#include <QByteArray>
#include <QString>

// The name every media engine player gives itself: the stream name the sound server shows in its mixer, and
// the engine's own title. Set once at start-up, before any player exists; read when a player is made.
void setMediaPlayerTitle(const QString &title);
QByteArray mediaPlayerTitle();

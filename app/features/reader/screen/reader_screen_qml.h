#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Registers the module Velmora.Reader.Screen.
void registerReaderScreenQml();
// Installs the screen's own reader actions into the screen hooks: "readerActions" (the toolbar-buttons sheet) and
// "nightDay" (the day / night switch of the two-finger tap).
void installReaderScreenActions();

// The screens of the reader routes, by the names the route table gives them.
QList<QPair<QString, QUrl>> readerScreens();

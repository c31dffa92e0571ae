#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Registers the module Velmora.Reader.Screen.
void registerReaderScreenQml();

// The screens of the reader routes, by the names the route table gives them.
QList<QPair<QString, QUrl>> readerScreens();

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Registers the Velmora.Books module and its C++ types.
void registerBooksQml();
// The books screens by the names the route table gives them.
QList<QPair<QString, QUrl>> booksScreens();

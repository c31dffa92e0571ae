#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the story views ask of C++ that has no model of its own.
class StoryRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StoryRules)
    QML_SINGLETON
public:
    explicit StoryRulesQml(QObject *parent = nullptr) : QObject(parent) {}
    // The reader's route of a novel or "book:" key at a chapter.
    Q_INVOKABLE static QString readerLocation(const QString &familyKey, int chapterIdx);
};

// The story module's registration: the reader's "story" action, the novel and book pages' door, the
// welcome-back card of the continuous reader.
void registerStoryQml();

#pragma once

#include "features/story/domain/story_ai.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// Builds a story engine for a novel key (or "book:" key) under a horizon from the settings in force now: the
// story language (the translation target when the novel reads translated, else the interface language), the
// AI client and model of the chosen provider, the hosted batch calls and the stored chapters (a stored
// translation in the story language first, else the downloaded text). Every call makes a fresh engine.
using StoryAiFactory = std::function<QCoro::Task<std::shared_ptr<StoryAi>>(QString familyKey, StoryHorizon horizon)>;

QCoro::Task<std::shared_ptr<StoryAi>> storyAiFor(QString familyKey, StoryHorizon horizon);
// Tests replace how engines are made (an empty function restores the settings' engine).
void setStoryAiFactory(StoryAiFactory factory);

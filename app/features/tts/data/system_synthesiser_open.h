#pragma once

#include "features/tts/domain/system_synthesiser.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

struct SystemSynthesiserOpening {
    std::unique_ptr<SystemSynthesiser> synth;
    QString backend; // "speechd" or "flite", empty when none came up
    QString why;     // why each backend before the chosen one (or every one) was passed over: "speechd: …"
};

// The desktop's synthesiser: speech-dispatcher (opened on a thread of its own, within 5 s), else flite. Only
// the backends named are tried, in their order. Nothing on the calling thread waits on the daemon.
QCoro::Task<SystemSynthesiserOpening> openSystemSynthesiser(QStringList backends = {QStringLiteral("speechd"),
                                                                                     QStringLiteral("flite")});

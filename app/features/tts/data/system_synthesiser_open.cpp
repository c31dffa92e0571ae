#include "features/tts/data/system_synthesiser_open.h"

#include "core/state/exit_waits.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/sound_output.h"
#include "features/tts/data/speechd_synthesiser.h"

QCoro::Task<SystemSynthesiserOpening> openSystemSynthesiser(QStringList backends)
{
    QStringList passed;
    for (const QString &name : backends) {
        // A voice opened while the run ends would only be let go again (and flite is slow to start).
        if (ExitWaits::ending())
            break;
        if (name == QLatin1String("speechd")) {
            auto opening = SpeechdSynthesiser::open();
            SpeechdSynthesiser::Opening speechd = co_await opening;
            if (speechd.synth)
                co_return SystemSynthesiserOpening{std::move(speechd.synth), name, passed.join(QStringLiteral("; "))};
            passed.append(QStringLiteral("speechd: ") + speechd.why);
        } else if (name == QLatin1String("flite")) {
            QString why;
            if (std::unique_ptr<QtSystemSynthesiser> flite = QtSystemSynthesiser::create(&why)) {
                // Qt's audio output plays into the sound server: with none answering and no card the voice would
                // speak into nothing. Looked at off the window's thread (a server elsewhere may take its time).
                const auto look = [] { return missingSoundOutput(); };
                QFuture<QString> looking = QtConcurrent::run(look);
                const QString silent = co_await looking;
                flite->setNoSoundOutput(silent);
                co_return SystemSynthesiserOpening{std::move(flite), name, passed.join(QStringLiteral("; "))};
            }
            passed.append(why);
        }
    }
    co_return SystemSynthesiserOpening{nullptr, QString(), passed.join(QStringLiteral("; "))};
}

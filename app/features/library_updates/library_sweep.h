#pragma once

#include "features/library/presentation/providers/library_notifier.h"

#include <QCoro/QCoroTask>
#include <memory>

class AppScope;

// The one entry of the new-chapter sweep: the service's check, then the chapter lists of the novels that
// grew, then their automatic downloads, then every shelf list reloads. The order is fixed so the downloader
// finds the new chapter rows and the shelf shows both. Forced after start-up and on a pull of the shelf;
// unforced on every return to the window (the throttle keeps those to one per 30 minutes).
class LibrarySweepCoordinator
{
public:
    virtual ~LibrarySweepCoordinator() = default;
    static LibrarySweepCoordinator &instance();
    static std::unique_ptr<LibrarySweepCoordinator> create(AppScope &);

    // A failing check or chapter sync ends the run with its error (the shelf does not reload then); a failing
    // automatic download is logged and the growths are still returned.
    QCoro::Task<QList<NovelGrowth>> run(bool force = false);
};

#include "entry_api.h"

#include "core/desktop/host_channels.h"
#include "core/platform/freed_memory.h"
#include "core/platform/mapped_files.h"
#include "app/startup/app_main.h"

#include <QCoreApplication>
#include <QQuickWindow>

// Before this library's other initialisers run: each touches a page of its code, and read the default way those
// pages would bring most of the library in with them.
__attribute__((constructor(101))) static void readOwnCodeOnDemand()
{
    readMappedFilesOnDemand();
}

extern "C" Q_DECL_EXPORT int velmora_app_main(velmora::HostContext *context)
{
    if (!context || context->abiVersion != velmora::kHostAbiVersion || !context->window)
        return 1;
    FreedMemory::keepLargeBlocksApart();
    context->window->setColor(QColor(0x12, 0x12, 0x12));
    HostChannels::instance().setInitialLinkFromArguments(context->arguments);
    HostChannels::instance().attach(context->messenger);
    // Lives as long as the application object.
    auto *main = new AppMain(context->arguments, context->window, qApp);
    main->start();
    return 0;
}

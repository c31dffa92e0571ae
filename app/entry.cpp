#include "entry_api.h"

extern "C" Q_DECL_EXPORT int velmora_app_main(velmora::HostContext *context)
{
    return context ? 0 : 1;
}

#include "net/net_hooks.h"

#include "net/http_client.h"
#include "objects/objects_hooks.h"

void Net_InstallHooks() { ObjectsHooks_SetHttpReaper(ReapHttpWorkers); }

#pragma once

#include "assets/assets_hooks.h"
#include "data/data_hooks.h"
#include "draw/draw_hooks.h"
#include "files/files_hooks.h"
#include "foundation/run/foundation_hooks.h"
#include "net/net_hooks.h"
#include "objects/objects_hooks.h"
#include "platform/window/window_layer.h"
#include "rollback/rollback_hooks.h"
#include "script/calls/instance_seam.h"
#include "script/script_hooks.h"
#include "system/system_hooks.h"

// Keeps what the higher floors installed into the lower ones and puts it back when it goes, so
// that a test may take entries out or install forms of its own.
class SavedFloorHooks {
public:
    SavedFloorHooks();
    ~SavedFloorHooks();
    SavedFloorHooks(const SavedFloorHooks&) = delete;
    SavedFloorHooks& operator=(const SavedFloorHooks&) = delete;

private:
    FoundationHooks m_foundation;
    ScriptHooks m_script;
    const InstanceSeam* m_instances;
    ObjectsHooks m_objects;
    SystemHooks m_system;
    DataHooks m_data;
    FilesHooks m_files;
    AssetsHooks m_assets;
    DrawHooks m_draw;
    NetHooks m_net;
    RollbackHooks m_rollback;
    WindowEventHandler m_windowEvents;
};

/*
 * Takes a snapshot of the installed hooks when built and hands every saved entry back to its
 * setter when destroyed. It must therefore be built before the test changes a hook. Nested objects
 * work because they go in reverse order, the inner one putting back what it found.
 */
#include "support/saved_floor_hooks.h"

// The hook records are copied into members, so a setter called later does not alter what was
// saved. The instance seam is kept as a pointer only.
SavedFloorHooks::SavedFloorHooks()
    : m_foundation(FoundationHooks_Get()), m_script(ScriptHooks_Get()), m_instances(&Instances()),
      m_objects(ObjectsHooks_Get()), m_system(SystemHooks_Get()), m_data(DataHooks_Get()),
      m_files(FilesHooks_Get()), m_assets(AssetsHooks_Get()), m_draw(DrawHooks_Get()), m_net(NetHooks_Get()),
      m_rollback(RollbackHooks_Get()), m_windowEvents(WindowLayer_GetEventHandler()) {}

// Entries are put back one by one, whether or not the test touched them. An entry added to one of
// these records needs its own line here, or a test's replacement would outlive the test.
SavedFloorHooks::~SavedFloorHooks() {
    FoundationHooks_SetConsoleTap(m_foundation.consoleTap);
    FoundationHooks_SetMemoryReport(m_foundation.memoryReport);
    FoundationHooks_SetProgramWait(m_foundation.programWait);
    FoundationHooks_SetFileAllowLists(m_foundation.allowLists);
    FoundationHooks_SetFolderMaker(m_foundation.makeParentFolders);
    FoundationHooks_SetBeforeFatalExit(m_foundation.beforeFatalExit);
    FoundationHooks_SetProfilerReport(m_foundation.profilerReport);
    FoundationHooks_SetProfilerSwitch(m_foundation.profilerSwitched);
    ScriptHooks_SetMessagePump(m_script.serviceMessages);
    ScriptHooks_SetErrorDisplay(m_script.errorDisplay);
    ScriptHooks_SetExtensionCalls(m_script.extensions);
    // This entry is itself a pointer to a record of calls; the pointer is put back, not the
    // contents of the record.
    ScriptHooks_SetBreakpointDebugger(m_script.breakpoints);
    // The address is installed again, so the seam found at the start must still exist at this
    // point.
    InstanceSeam_Install(m_instances);
    ObjectsHooks_SetInput(m_objects.input);
    ObjectsHooks_SetRunValues(m_objects.runValues);
    ObjectsHooks_SetInputSave(m_objects.inputSave);
    ObjectsHooks_SetSequences(m_objects.sequences);
    ObjectsHooks_SetGraphicsView(m_objects.graphicsView);
    ObjectsHooks_SetSounds(m_objects.sounds);
    ObjectsHooks_SetSequencePlayback(m_objects.sequencePlayback);
    ObjectsHooks_SetHttpReaper(m_objects.reapHttpWorkers);
    ObjectsHooks_SetSpriteSequences(m_objects.spriteSequences);
    ObjectsHooks_SetFillRectangle(m_objects.fillRectangle);
    ObjectsHooks_SetShaders(m_objects.shaders);
    ObjectsHooks_SetTileDrawing(m_objects.tiles);
    ObjectsHooks_SetPhysicsWorlds(m_objects.physicsWorlds);
    SystemHooks_SetDialogPreparation(m_system.prepareForDialog);
    SystemHooks_SetModalDialogWatch(m_system.modalDialog);
    SystemHooks_SetVideo(m_system.video);
    SystemHooks_SetChosenFileAllowance(m_system.allowChosenFile);
    SystemHooks_SetHighscoreText(m_system.highscoreText);
    SystemHooks_SetGuiSettingsChanged(m_system.guiSettingsChanged);
    SystemHooks_SetExtensionInterfaceFill(m_system.fillExtensionInterface);
    DataHooks_SetMapJson(m_data.mapJson);
    DataHooks_SetBufferAsync(m_data.bufferAsync);
    DataHooks_SetSurfacePixels(m_data.surfacePixels);
    DataHooks_SetVertexBuffers(m_data.vertexBuffers);
    FilesHooks_SetGameServices(m_files.game);
    AssetsHooks_SetTextureFreeCheck(m_assets.beforeTextureFree);
    AssetsHooks_SetSpriteSequenceReader(m_assets.readSpriteSequence);
    AssetsHooks_SetSkeletonDataGoing(m_assets.skeletonDataGoing);
    AssetsHooks_SetNineSliceBoxMarking(m_assets.nineSliceBoxes);
    DrawHooks_SetSpriteUrlLoader(m_draw.urlLoader);
    NetHooks_SetDebugger(m_net.debugger);
    RollbackHooks_SetFrameSteps(m_rollback.frameSteps);
    // The event handler belongs to no hook record and is read and set through the window layer.
    // Which layer is installed is not saved here.
    WindowLayer_SetEventHandler(m_windowEvents);
}

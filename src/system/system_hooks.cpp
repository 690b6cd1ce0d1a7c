/*
 * Keeps the one table of hooks through which the system code reaches higher subsystems. Setters
 * replace single entries, and readers get a reference to the live table, so they see later
 * changes.
 */
#include "system/system_hooks.h"

namespace {

// Initialised at compile time, so no start-up code can find it unset.
constinit SystemHooks g_systemHooks{};

} // namespace

const SystemHooks& SystemHooks_Get() { return g_systemHooks; }

void SystemHooks_SetDialogPreparation(DialogPreparation step) { g_systemHooks.prepareForDialog = step; }

// Only the pointer is stored; the watch must stay alive while installed.
void SystemHooks_SetModalDialogWatch(const ModalDialogWatch* watch) { g_systemHooks.modalDialog = watch; }

void SystemHooks_SetVideo(const VideoOperations* operations) { g_systemHooks.video = operations; }

void SystemHooks_SetChosenFileAllowance(ChosenFileAllowance allow) { g_systemHooks.allowChosenFile = allow; }

void SystemHooks_SetHighscoreText(const HighscoreTextDrawing* drawing) { g_systemHooks.highscoreText = drawing; }

void SystemHooks_SetGuiSettingsChanged(GuiSettingsChanged changed) { g_systemHooks.guiSettingsChanged = changed; }

void SystemHooks_SetExtensionInterfaceFill(ExtensionInterfaceFill fill) { g_systemHooks.fillExtensionInterface = fill; }

void SystemHooks_Reset() { g_systemHooks = SystemHooks{}; }

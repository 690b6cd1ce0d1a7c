#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The game's settings that code across the engine reads: where the game lies and where its files
// go, the parameters it was started with, and the game options that decide how errors are shown,
// whether file names are checked and whether the audio engine runs. The game floor writes them
// (the command line and the package loader as each pass starts, the header scan the game's name
// and save area, the options reader the switches); every floor reads them here, directly.
//
// The whole record goes back to its start at the end of each pass (`GameSettings_Reset`, from the
// lifecycle table's shut-down walk, after every other row has let go of the game, so that the last
// writes of the high scores still find the save folder); the option switches the package set are
// put back when it goes by the options reader itself.

constexpr size_t kGameSettingsPathBytes = 2048;

struct GameSettings {
    // The game package path in force (a copy); null until one is chosen.
    char* packagePath = nullptr;
    // The game's name from the package header, which names the save folder (a copy; null until the
    // header is read), and whether the header asks for the roaming data folder.
    char* gameName = nullptr;
    bool roamingSaveArea = false;
    // The game folder and the save folder, each with a trailing '/': filled at their first read
    // (`GameSettings_GameFolder`, `GameSettings_SaveFolder`), "" until then. Read them through
    // those functions.
    char gameFolder[kGameSettingsPathBytes] = {};
    char saveFolder[kGameSettingsPathBytes] = {};
    // The game-file folder, the text of the built-in variable working_directory: the folder of the
    // package path with its final separator (a copy; null until set or when the path has none).
    char* gameFileFolder = nullptr;
    bool gameFileFolderTaken = false; // the pass took its game-file folder: later calls change nothing
    // Every token of the last command-line parse, in order (copies).
    char** parameters = nullptr;
    int32_t parameterCount = 0;
    int32_t parameterCapacity = 0;
    // The game options' switches (the options reader writes them as it applies the flag word):
    // every error report takes the path of a fatal error; error dialogs are shown (a head-less run
    // shows none regardless; on until the game's options are read, then off with "-noerrors"); the
    // file sandbox is off (the save and bundle areas accept any path; read by file workers too);
    // the audio engine runs (audio groups set up, AGRP read; off with "-noaudio").
    bool errorsAlwaysFatal = false;
    bool errorDialogs = true;
    std::atomic<bool> sandboxOff = false;
    bool audioEngine = false;
};

const GameSettings& GameSettings_Get();

// The package path (a copy; null clears it). The game folder is found again from the new path.
void GameSettings_SetPackagePath(const char* path);
// The game's name and save area from the package header. A change of either lets the save folder
// be found again.
void GameSettings_SetGameName(const char* name);
void GameSettings_SetRoamingSaveArea(bool roaming);

// The folder of the package with a trailing '/', found at the first call once a package path is
// set (a relative path is taken from the current folder); "" while none is set.
const char* GameSettings_GameFolder();
// The save folder with a trailing '/': the user's data folder (roaming or not) plus the game's
// name, found at the first call and logged as "SavePrePend = %s\n" on the debug console at that
// moment. The name loses separators and control characters, and a name of dots only counts as no
// name, so it always stays one folder directly inside the data folder. "" (and found again at
// the next call) while the game has no usable name or no data folder can be found.
const char* GameSettings_SaveFolder();

// The game-file folder from the package path: its folder with the final separator ('/', else
// '\\'), logged on the debug console between two rules. Only the first call of a pass has an
// effect; null forgets the folder, so that the next call takes effect again.
void GameSettings_SetGameFileFolder(const char* packagePath);

// The parameter list: emptied at each command-line parse, then every token appended (copied).
void GameSettings_ClearParameters();
void GameSettings_AddParameter(const char* token);

// The options' switches.
void GameSettings_SetErrorsAlwaysFatal(bool on);
void GameSettings_SetErrorDialogs(bool wanted);
void GameSettings_SetSandboxOff(bool off);
void GameSettings_SetAudioEngine(bool on);

// Every setting back to its start and every text freed; error dialogs follow "-noerrors", which
// outlasts the pass.
void GameSettings_Reset();

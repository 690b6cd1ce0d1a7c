#pragma once

// The game option that switches the file sandbox off (bit 28 of the options' flag word): the save
// and bundle areas then accept any path. Off until the options say otherwise; the options reader
// sets it when the package is read.
void Options_SetFileSandboxOff(bool off);
bool Options_FileSandboxOff();

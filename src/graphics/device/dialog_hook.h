#pragma once

// Called before an error dialog or message box is shown, so that the graphics back end can make
// room for it (leave full screen, release the cursor). Nothing is needed yet.
void GR_PrepareForDialog();

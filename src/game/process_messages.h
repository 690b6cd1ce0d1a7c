#pragma once

// Dispatches the window messages that are waiting on the main thread. Long waits on the main
// thread call it so that the window stays responsive. Until the window layer exists there is
// nothing to dispatch.
void ProcessMessages();

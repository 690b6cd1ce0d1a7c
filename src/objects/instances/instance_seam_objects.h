#pragma once

// Installs the objects floor's answers to the interpreter's questions about instances, object
// types, the room and the running event (script/calls/instance_seam.h). Start-up installs it first
// thing; tests do the same in their shared main.
void Objects_InstallInstanceSeam();

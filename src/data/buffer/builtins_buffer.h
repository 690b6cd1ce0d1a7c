#pragma once

// Makes the two buffer-table locks and registers the buffer built-ins in their fixed order (called
// by the start-up's registrar sequence).
void RegisterBufferFunctions();

#pragma once

class CInstance;

// The instance whose Draw event is running (null outside one). The draw floor sets it around each
// instance's Draw event; draw_self, the sprites and the skeletons' animation events read it, and
// so does the objects floor, so it stands here, below its writer. Null after `DrawInstance_Reset`
// (with the room draw's reset).
CInstance* Draw_CurrentInstance();
void Draw_SetCurrentInstance(CInstance* instance);
void DrawInstance_Reset();

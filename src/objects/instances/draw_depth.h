#pragma once

// The depth the next drawing is made at: the z of the vertices the graphics floor writes. The
// graphics floor sets it (`GR_SetDrawDepth`, which clamps it to -16000..16000) as the room draw
// reaches each layer and instance, and reads it for every vertex; the objects read it as the depth
// of a self that is not an instance (`Instance_GetDepth`), so it stands here, below its writer.
// 0 at the program's start and after `DrawDepth_Reset` (with the graphics state's reset).
float DrawDepth_Get();
void DrawDepth_Set(float z);
void DrawDepth_Reset();

#pragma once

class CInstance;

// The instance whose Draw event is running (null outside one). The draw floor sets it around each
// instance's Draw event; draw_self, the sprites and the skeletons' animation events read it, and
// so does the objects floor, so it stands here, below its writer. Null after `DrawInstance_Reset`
// (with the room draw's reset).
CInstance* Draw_CurrentInstance();
void Draw_SetCurrentInstance(CInstance* instance);
void DrawInstance_Reset();

// Makes an instance the one being drawn for a scope, and `after` the one when the scope is left,
// on every way out: an error raised by the code the draw runs may pass through to a catch of the
// game's, and what is drawn after that must not be taken for the instance's.
class DrawInstanceScope {
public:
    DrawInstanceScope(CInstance* instance, CInstance* after) : m_after(after) { Draw_SetCurrentInstance(instance); }
    ~DrawInstanceScope() { Draw_SetCurrentInstance(m_after); }
    DrawInstanceScope(const DrawInstanceScope&) = delete;
    DrawInstanceScope& operator=(const DrawInstanceScope&) = delete;

private:
    CInstance* m_after;
};

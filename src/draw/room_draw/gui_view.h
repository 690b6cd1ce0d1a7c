#pragma once

// The GUI pass's view: the whole window as the viewport, an orthographic projection over it and
// the GUI transform as the view, with the GUI rectangle to cull against.
void GUI_SetupView();
// The view and culling rectangle again after the GUI settings changed; viewport and projection
// stay.
void GUI_UpdateTransform();
// The GUI settings changed: while the GUI events run the new transform applies at once.
void GUI_SettingsChanged();
// The surface stack is back at its bottom level: during the GUI events the GUI view comes back.
void GUI_StackBottomReached();

#pragma once

#include <cstdint>

class CCamera;

// Points a camera at a rectangle of the room (angle in degrees) and makes it the device's view. A
// 2-D camera takes its matrices from the camera cache when the same rectangle (each value within
// 1e-5) was built before; a 3-D one gets a perspective look at the rectangle. Nothing for a null
// camera.
void Camera_SetViewArea(float x, float y, float w, float h, float angle, CCamera* camera);
// The same on the default camera, which then becomes the active one; answers it (null when the
// package has none).
CCamera* Camera_SetDefaultViewArea(float x, float y, float w, float h, float angle);

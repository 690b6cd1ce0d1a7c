#pragma once

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

// The script classes of curves ("AnimationCurve": name, channels), channels
// ("AnimationCurveChannel": name, type, iterations, points) and points ("CurvePoint": posx, value),
// each with its class prototype built on the first object. The constructors call these.
void AnimCurve_SetupScriptClass(CAnimCurve* curve);
void AnimCurveChannel_SetupScriptClass(CAnimCurveChannel* channel);
void CurvePoint_SetupScriptClass(CCurvePoint* point);

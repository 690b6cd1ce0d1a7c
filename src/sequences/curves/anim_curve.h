#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequences/sequence_base.h"

// Animation curves: a named set of channels, each mapping x in 0..1 to a value through its control
// points and an interpolation type. Channels cache their samples and rebuild them when a point has
// changed since the last build (anim_curve_sampling.h).

enum AnimCurveChannelType : int32_t {
    ANIMCURVE_LINEAR = 0,
    ANIMCURVE_CATMULL_ROM = 1,
    ANIMCURVE_BEZIER = 2, // any other value samples as linear
};

// A control point. The handles are offsets from the point itself: the in-handle shapes the
// segment that ends here, the out-handle the one that starts here (bezier channels only).
class CCurvePoint final : public CSequenceBaseClass {
public:
    CCurvePoint();

    float m_posx = 0, m_value = 0;
    float m_inHandleX = 0, m_inHandleY = 0, m_outHandleX = 0, m_outHandleY = 0;
};

struct CurveSample {
    float x;
    float value;
};

class CAnimCurveChannel final : public CSequenceBaseClass {
public:
    CAnimCurveChannel();

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // A changed point rebuilds the samples, and the stamp rises to the newest point's.
    void UpdateChangeStamp() override;
    // Appends a zeroed sample and answers it.
    CurveSample* AddSample();

    std::optional<std::string> m_name;
    int32_t m_type = ANIMCURVE_LINEAR;
    int32_t m_iterations = 16;
    std::vector<CCurvePoint*> m_points; // entries may be null
    std::vector<CurveSample> m_samples;
};

class CAnimCurve final : public CSequenceBaseClass {
public:
    CAnimCurve();

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void UpdateChangeStamp() override;

    int32_t m_id = -1; // its slot in the curve table; -1 while it is in none
    std::optional<std::string> m_name;
    std::vector<CAnimCurveChannel*> m_channels; // entries may be null
    bool m_fromPackage = false;                 // script destruction refuses the package's curves

protected:
    // A curve found unreachable while still listed leaves the curve table and the root set.
    void LeaveSharedTables() override;
};

#include "objects/motion/motion_planners.h"

#include <cmath>
#include <utility>
#include <vector>

#include "objects/collision/collision_queries.h"
#include "objects/instances/instance.h"
#include "objects/motion/path.h"
#include "script/builtins/builtins_math.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"

namespace {

// The planners' one piece of state.
struct PlannerState {
    PotentialSettings potential;
};

PlannerState& Planners() {
    static PlannerState state;
    return state;
}

constexpr float kPointSpeed = 100.0f;
// A path that stops growing for this many steps in a row has stalled.
constexpr int32_t kStallLimit = 100;

// A path that would take more points than MOTION_MOST_PATH_POINTS is refused with a runtime error
// (after which, when errors are captured, the planner answers false with the path untouched).
bool TooManyPoints() {
    ReportRuntimeError("a planned path holds at most %d points", MOTION_MOST_PATH_POINTS);
    return false;
}

struct Obstacles {
    int32_t target;
    bool checkAll;
};

bool Free(CInstance* instance, const Obstacles& obstacles, float x, float y) {
    if (obstacles.target != SELECTOR_ALL) return !Command_PlaceMeeting(instance, obstacles.target, x, y);
    return obstacles.checkAll ? Command_PlaceEmpty(instance, x, y, SELECTOR_ALL) : Command_PlaceFree(instance, x, y);
}

bool AtGoal(const CInstance* instance, float xGoal, float yGoal) {
    return instance->i_x == xGoal && instance->i_y == yGoal;
}

double DistanceToGoal(const CInstance* instance, float xGoal, float yGoal) {
    const double dx = static_cast<double>(xGoal) - instance->i_x, dy = static_cast<double>(yGoal) - instance->i_y;
    return std::sqrt(dx * dx + dy * dy);
}

bool Finite(float a, float b, float c, float d = 0.0f) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

double Wrap360(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

// The point a straight step reaches: the goal itself when it is within the step.
struct StepTarget {
    float x, y;
    bool reachesGoal;
};

StepTarget LinearTarget(const CInstance* instance, float xGoal, float yGoal, float stepSize) {
    const double distance = DistanceToGoal(instance, xGoal, yGoal);
    if (distance <= stepSize) return {xGoal, yGoal, true};
    const double share = stepSize / distance;
    return {static_cast<float>(instance->i_x + (static_cast<double>(xGoal) - instance->i_x) * share),
            static_cast<float>(instance->i_y + (static_cast<double>(yGoal) - instance->i_y) * share), false};
}

// Facing the move: a move of nothing faces 0.
void MoveIfFree(CInstance* instance, const StepTarget& step, const Obstacles& obstacles) {
    if (!Free(instance, obstacles, step.x, step.y)) return;
    instance->SetDirection(Math_PointDirection(instance->i_x, instance->i_y, step.x, step.y));
    instance->SetPosition(step.x, step.y);
}

// Each direction's turn is at most the maximum rotation, and both the step and the point the
// look-ahead reaches must be free.
bool TryDirection(CInstance* instance, double angle, float stepSize, const Obstacles& obstacles,
                  const PotentialSettings& settings) {
    angle = Wrap360(angle);
    double turn = std::fabs(Wrap360(instance->i_direction) - angle);
    if (turn > 180.0) turn = 360.0 - turn;
    if (turn > settings.maxRotation) return false;
    const float a = static_cast<float>(angle);
    const float ahead = static_cast<float>(stepSize * settings.lookAhead);
    const float x = instance->i_x, y = instance->i_y;
    if (!Free(instance, obstacles, x + Math_LengthDirX(ahead, a), y + Math_LengthDirY(ahead, a))) return false;
    const float nx = x + Math_LengthDirX(stepSize, a), ny = y + Math_LengthDirY(stepSize, a);
    if (!Free(instance, obstacles, nx, ny)) return false;
    instance->SetDirection(angle);
    instance->SetPosition(nx, ny);
    return true;
}

// A potential step without the goal checks: deflections of 0, one rotation step, two... to the
// right and then the left of the goal's direction, below 180 degrees (the goal's own direction
// once: a second try would test the same two points).
void PotentialMove(CInstance* instance, float xGoal, float yGoal, float stepSize, const Obstacles& obstacles) {
    const PotentialSettings& settings = Planners().potential;
    const double goal = Math_PointDirection(instance->i_x, instance->i_y, xGoal, yGoal);
    for (double r = 0.0; r < 180.0; r += settings.rotationStep)
        if (TryDirection(instance, goal - r, stepSize, obstacles, settings) ||
            (r > 0.0 && TryDirection(instance, goal + r, stepSize, obstacles, settings)))
            return;
    if (settings.rotateOnSpot)
        instance->SetDirection(static_cast<double>(instance->i_direction) + settings.maxRotation);
}

// Planning moves the instance; it gets its position and direction back whatever the answer.
class KeptPlace {
public:
    explicit KeptPlace(CInstance* instance)
        : m_instance(instance), m_x(instance->i_x), m_y(instance->i_y), m_direction(instance->i_direction) {}
    ~KeptPlace() {
        m_instance->SetPosition(m_x, m_y);
        m_instance->SetDirection(m_direction);
    }
    KeptPlace(const KeptPlace&) = delete;
    KeptPlace& operator=(const KeptPlace&) = delete;

private:
    CInstance* m_instance;
    float m_x, m_y, m_direction;
};

// The points of a straight open path, with its length summed as the path computes it, so that
// the whole path is written once at the end.
class PathBuilder {
public:
    explicit PathBuilder(const CInstance* instance) { Add(instance->i_x, instance->i_y); }
    int32_t Count() const { return static_cast<int32_t>(m_points.size()); }
    void Add(float x, float y) {
        if (!m_points.empty()) {
            const float dx = x - m_points.back().x, dy = y - m_points.back().y;
            m_length += std::sqrt(dx * dx + dy * dy);
        }
        m_points.push_back({x, y, kPointSpeed});
    }
    float Length() const { return m_length; }
    void WriteTo(CPath* path) { path->Set(PATH_STRAIGHT, 0, path->GetPrecision(), std::move(m_points)); }

private:
    std::vector<PathPoint> m_points;
    float m_length = 0.0f;
};

} // namespace

bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t target, bool checkAll) {
    if (AtGoal(instance, xGoal, yGoal)) return true;
    const StepTarget step = LinearTarget(instance, xGoal, yGoal, stepSize);
    MoveIfFree(instance, step, Obstacles{target, checkAll});
    return step.reachesGoal;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, int32_t target,
                       bool checkAll) {
    // A goal or step that is not a finite number would move the instance to NaN, which never
    // compares equal to where it was: the loop would not end.
    if (path == nullptr || !(stepSize > 0.0f) || !Finite(xGoal, yGoal, stepSize)) return false;
    // The start, a point a step, and the goal.
    if (DistanceToGoal(instance, xGoal, yGoal) / stepSize + 2.0 > MOTION_MOST_PATH_POINTS) return TooManyPoints();
    const Obstacles obstacles{target, checkAll};
    const KeptPlace kept(instance);
    PathBuilder points(instance);
    bool success = true;
    while (!AtGoal(instance, xGoal, yGoal)) {
        const float x = instance->i_x, y = instance->i_y;
        const StepTarget step = LinearTarget(instance, xGoal, yGoal, stepSize);
        MoveIfFree(instance, step, obstacles);
        if (step.reachesGoal) break;
        if (instance->i_x == x && instance->i_y == y) {
            success = false;
            break;
        }
        points.Add(instance->i_x, instance->i_y);
    }
    if (success) points.Add(xGoal, yGoal);
    points.WriteTo(path);
    return success;
}

bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t target,
                          bool checkAll) {
    if (AtGoal(instance, xGoal, yGoal)) return true;
    const Obstacles obstacles{target, checkAll};
    if (DistanceToGoal(instance, xGoal, yGoal) <= stepSize) {
        if (Free(instance, obstacles, xGoal, yGoal)) instance->SetPosition(xGoal, yGoal);
        return true;
    }
    PotentialMove(instance, xGoal, yGoal, stepSize, obstacles);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, float factor,
                          int32_t target, bool checkAll) {
    // Without finite numbers the length limit never ends the walk.
    if (path == nullptr || !(factor >= 1.0f) || !(stepSize > 0.0f) || !Finite(xGoal, yGoal, stepSize, factor))
        return false;
    const Obstacles obstacles{target, checkAll};
    const double limit = DistanceToGoal(instance, xGoal, yGoal) * factor;
    const KeptPlace kept(instance);
    PathBuilder points(instance);
    bool success = false;
    int32_t stalls = 0;
    for (;;) {
        if (AtGoal(instance, xGoal, yGoal)) {
            points.Add(xGoal, yGoal);
            success = true;
            break;
        }
        if (DistanceToGoal(instance, xGoal, yGoal) <= stepSize) {
            if (Free(instance, obstacles, xGoal, yGoal)) instance->SetPosition(xGoal, yGoal);
            points.Add(xGoal, yGoal);
            success = true;
            break;
        }
        if (points.Count() + 2 > MOTION_MOST_PATH_POINTS) return TooManyPoints();
        const float before = points.Length();
        PotentialMove(instance, xGoal, yGoal, stepSize, obstacles);
        points.Add(instance->i_x, instance->i_y);
        if (points.Length() > limit) break;
        if (points.Length() > before)
            stalls = 0;
        else if (++stalls > kStallLimit)
            break;
    }
    points.WriteTo(path);
    return success;
}

void Motion_PotentialSettings(double maxRotation, double rotationStep, double lookAhead, bool rotateOnSpot) {
    auto atLeastOne = [](double value) { return value >= 1.0 ? value : 1.0; };
    PotentialSettings& settings = Planners().potential;
    settings.maxRotation = atLeastOne(maxRotation);
    settings.rotationStep = atLeastOne(rotationStep);
    settings.lookAhead = atLeastOne(lookAhead);
    settings.rotateOnSpot = rotateOnSpot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return Planners().potential; }

void Motion_ResetPotentialSettings() { Planners().potential = PotentialSettings{}; }

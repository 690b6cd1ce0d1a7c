#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The straight-line and potential-field planners: an instance steps toward a goal and stops, or
// turns aside, where an obstacle stands. What counts as an obstacle is a target: -3 (every
// instance) means the solid instances, or all of them with `checkAll`; any other target (an
// object index or an instance id) means the instances it names, whatever `checkAll` says. The
// caller is placed at each point it tests and put back (objects/collision/collision_queries.h).
//
// The path forms plan by moving the instance step by step and write each position into the path
// (emptied, made straight and open, every point at speed 100); the instance's position and
// direction are put back afterwards, whatever the answer.

// The settings of the potential-field planner, kept for the whole game.
struct PotentialSettings {
    double maxRotation = 30.0;  // the most the direction turns in one step, degrees
    double rotationStep = 10.0; // the deflections tried are 0, 1, 2, ... times this to each side
    double lookAhead = 3.0;     // how many steps ahead must also be free
    bool rotateOnSpot = true;   // with every deflection blocked, turn by maxRotation in place
};

// The most points a planned path holds: a plan that would take more raises a runtime error (and,
// when errors are captured, answers false with the path untouched).
constexpr int32_t MOTION_MOST_PATH_POINTS = 100000;

// One step toward the goal: true when the instance stands at the goal or the goal was within one
// step (even when the goal itself is blocked and the instance stays). The instance moves, facing
// its move, only when the point it steps to is free.
bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t target, bool checkAll);
// Straight steps toward the goal until it is reached (true, the goal the path's last point) or a
// step is blocked (false, the path ends where the instance stopped). False with the path untouched
// for a null path or a step size that is not above 0, and for a goal or step size that is not a
// finite number.
bool Motion_LinearPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, int32_t target,
                       bool checkAll);
// One step toward the goal, turned aside by the smallest deflection whose step and look-ahead
// point are free and that turns no more than the maximum rotation; true when the instance stands
// at the goal or the goal was within one step (moving there when it is free).
bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t target,
                          bool checkAll);
// Potential steps until the goal is reached (true) or the path grows longer than the straight
// distance times `factor`, or stops growing for 101 steps in a row (false). False with the path
// untouched for a null path, a factor below 1, a step size that is not above 0, and for a goal,
// step size or factor that is not a finite number.
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xGoal, float yGoal, float stepSize, float factor,
                          int32_t target, bool checkAll);
// The first three are raised to at least 1 (a value that is not a number becomes 1).
void Motion_PotentialSettings(double maxRotation, double rotationStep, double lookAhead, bool rotateOnSpot);
const PotentialSettings& Motion_GetPotentialSettings();
// Back to the defaults (the package going).
void Motion_ResetPotentialSettings();

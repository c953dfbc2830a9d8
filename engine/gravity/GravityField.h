#pragma once
// The physics of the gravity generator: a projectile moving through a rectangular field
// (x 0..2, y 0..1) that bounces at the border and at walls, passes through wormholes and is
// pulled by planets or pushed by repellers.
//
// The generator owns one ProjectileState and sixteen obstacles (CreateObstacles) and calls
// StepProjectile once per control block. Stepping runs on the audio thread: it never
// allocates, locks or throws, and keeps the state finite and inside the field whatever the
// layout (overlapping, degenerate or out-of-field obstacles, any force coefficient).
// Angles are radians from +x towards +y; speeds are field units per second.

#include <array>
#include <cstdint>
#include <memory>

namespace Volmane::HalvernEngine {

struct FieldPoint {
    float x = 0.0f;
    float y = 0.0f;
};

namespace GravityConstants {
inline constexpr float kFieldWidth = 2.0f;
inline constexpr float kFieldHeight = 1.0f;
inline constexpr float kProjectileRadius = 0.015f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kAbsent = -1.0f;       // coordinate of a point not placed yet
inline constexpr float kMinBodyRadius = 0.03f; // reach of a planet or repeller at least this
inline constexpr float kCoreScale = 0.173f;    // core = sqrt(radius) x this
inline constexpr float kForceScale = 296.0881f;
// A body's pull grows without limit close to its centre, and a coarse control-rate step can
// land there: speeds are held to this (about 25 field crossings per second, far above any
// speed a start value or a regular orbit reaches) so the state stays bounded.
inline constexpr float kMaxSpeed = 100.0f;
// Longest time step taken in one call (milliseconds); longer or non-finite requests are cut.
inline constexpr float kMaxStepMs = 1000.0f;
} // namespace GravityConstants

enum class ObstacleKind : int32_t { Wall = 0, WormHole = 1, Planet = 2, Repeller = 3 };

inline constexpr uint32_t kObstacleCount = 16;
inline constexpr uint32_t kObstaclesPerKind = 4;

// The projectile (all fields 32-bit, in this order).
struct ProjectileState {
    float mStartSpeed = 0.0f;
    float mSpeed = 0.0f;
    float mStartDirection = 0.0f;
    float mStartX = 0.0f;
    float mStartY = 0.0f;
    float mDirection = 0.0f;
    float mX = 0.0f;
    float mY = 0.0f;
    float mIntegrationX = 0.0f; // state of the last force integration
    float mIntegrationY = 0.0f;
    float mVelocityX = 0.0f;
    float mVelocityY = 0.0f;
    int32_t mLastBounceKind = -1; // -1 none in this step, 0 the field border, 1 a wall
    float mForceCoefficient = 1.0f;
    int32_t mLastWormHole = -1;   // index of the wormhole passed in this step, or -1
};

// Base of the four obstacle kinds. Point A is the centre and point B an end (walls, wormhole
// mouths) or a point on the edge of the reach (planets, repellers). An obstacle whose A.x and
// B.y are both negative is absent; every point starts at (-1, -1). Non-finite coordinates are
// stored as -1. The mouth argument matters only to wormholes.
class Obstacle {
public:
    virtual ~Obstacle() = default;
    Obstacle(const Obstacle&) = delete;
    Obstacle& operator=(const Obstacle&) = delete;

    ObstacleKind GetKind() const noexcept { return mKind; }
    int32_t GetIndex() const noexcept { return mIndex; }

    virtual FieldPoint GetPointA(int32_t inMouth) const noexcept;
    virtual FieldPoint GetPointB(int32_t inMouth) const noexcept;
    // Walls, planets and repellers store the point only for mouth 0.
    virtual void SetPointA(FieldPoint inPoint, int32_t inMouth) noexcept;
    virtual void SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept;
    // Whether a projectile of radius r at P overlaps the box of half-width w and half-height h
    // around A (of that mouth); false for an absent obstacle or mouth.
    virtual bool IsNear(FieldPoint inPosition, float inRadius, float inHalfWidth, float inHalfHeight,
                        int32_t inMouth) const noexcept;
    // The contact test of the kind. Non-const: a wormhole records the mouth touched.
    virtual bool Touches(FieldPoint inPosition, float inRadius) noexcept = 0;
    virtual int32_t EnteredMouth() const noexcept { return 0; }
    virtual void UpdateExitMouth(float /*inRelativeAngle*/) noexcept {}
    // atan2(A.y - B.y, B.x - A.x): the segment's angle with y mirrored.
    virtual float SurfaceAngle(int32_t inMouth) const noexcept;

protected:
    Obstacle(ObstacleKind inKind, int32_t inIndex) noexcept : mKind(inKind), mIndex(inIndex) {}

    static bool IsAbsent(FieldPoint inA, FieldPoint inB) noexcept { return inA.x < 0.0f && inB.y < 0.0f; }
    static bool BoxOverlaps(FieldPoint inCentre, FieldPoint inPosition, float inRadius, float inHalfWidth,
                            float inHalfHeight) noexcept;
    // Contact with a segment of centre A and end B: inside the box and closer than r to the
    // line through A and B. A segment of zero length is never touched.
    bool SegmentTouches(FieldPoint inPosition, float inRadius, float inExtraWidth, int32_t inMouth) const noexcept;

    ObstacleKind mKind;
    int32_t mIndex;
    FieldPoint mPointA{GravityConstants::kAbsent, GravityConstants::kAbsent};
    FieldPoint mPointB{GravityConstants::kAbsent, GravityConstants::kAbsent};
};

// A segment centred on A with B at one end (the other end is 2A - B).
class Wall final : public Obstacle {
public:
    explicit Wall(int32_t inIndex) noexcept : Obstacle(ObstacleKind::Wall, inIndex) {}
    bool Touches(FieldPoint inPosition, float inRadius) noexcept override;
};

// Planets and repellers: centre A, reach radius = max(|B - A|, 0.03), core = sqrt(radius) x
// 0.173 (the body's size and strength); both 0 until B is set.
class Body : public Obstacle {
public:
    void SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept override;
    bool Touches(FieldPoint inPosition, float inRadius) noexcept override;
    float GetRadius() const noexcept { return mRadius; }
    float GetCore() const noexcept { return mCore; }

protected:
    Body(ObstacleKind inKind, int32_t inIndex) noexcept : Obstacle(inKind, inIndex) {}

private:
    float mRadius = 0.0f;
    float mCore = 0.0f;
};

class Planet final : public Body {
public:
    explicit Planet(int32_t inIndex) noexcept : Body(ObstacleKind::Planet, inIndex) {}
};

class Repeller final : public Body {
public:
    explicit Repeller(int32_t inIndex) noexcept : Body(ObstacleKind::Repeller, inIndex) {}
};

// Two mouths, each a segment like a wall: mouth 0 uses the base's points, mouth 1 its own.
// A projectile entering the front of one mouth leaves through the other; the passage is
// one-way until the projectile has left both mouths.
class WormHole final : public Obstacle {
public:
    explicit WormHole(int32_t inIndex) noexcept : Obstacle(ObstacleKind::WormHole, inIndex) {}

    FieldPoint GetPointA(int32_t inMouth) const noexcept override;
    FieldPoint GetPointB(int32_t inMouth) const noexcept override;
    void SetPointA(FieldPoint inPoint, int32_t inMouth) noexcept override;
    void SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept override;
    bool IsNear(FieldPoint inPosition, float inRadius, float inHalfWidth, float inHalfHeight,
                int32_t inMouth) const noexcept override;
    // True when a mouth is touched that the projectile has not just come out of; the touched
    // mouth (mouth 1 when both) becomes the entered one. Touching neither clears the exit mouth.
    bool Touches(FieldPoint inPosition, float inRadius) noexcept override;
    int32_t EnteredMouth() const noexcept override { return mEntered; }
    // When no exit mouth is set and the relative angle is at most pi (the front of the entered
    // mouth), the other mouth becomes the exit mouth.
    void UpdateExitMouth(float inRelativeAngle) noexcept override;
    float SurfaceAngle(int32_t inMouth) const noexcept override; // -1 for a mouth other than 0, 1

    int32_t GetExitMouth() const noexcept { return mExitMouth; }

private:
    FieldPoint mMouth1A{GravityConstants::kAbsent, GravityConstants::kAbsent};
    FieldPoint mMouth1B{GravityConstants::kAbsent, GravityConstants::kAbsent};
    int32_t mEntered = 0;
    int32_t mExitMouth = -1;
};

// The generator's sixteen obstacles in index order.
using ObstacleArray = std::array<std::unique_ptr<Obstacle>, kObstacleCount>;

// Creates the sixteen absent obstacles: walls 0-3, wormholes 4-7, planets 8-11, repellers
// 12-15, each knowing its index. Allocates: call at construction, not on the audio thread.
ObstacleArray CreateObstacles();

// One step of inStepMs milliseconds: at most one obstacle (the lowest index that touches the
// projectile) acts, then the border bounces and clamps the position. Sets the last bounce kind
// and the last wormhole of the state. Null entries are skipped.
void StepProjectile(ProjectileState& ioProjectile, float inStepMs, const ObstacleArray& inObstacles) noexcept;

// The parts of a step, for the generator and for tests.

// Moves p by d along one axis of extent e: a position leaving 0.015..e - 0.015 turns the
// direction (pi - direction horizontally, 2 pi - direction vertically), reports a border
// bounce and is clamped. Answers the new position.
float BounceAtBorder(ProjectileState& ioProjectile, float inPosition, float inChange, float inExtent,
                     bool inHorizontal) noexcept;

// Passage through (or reflection at the back of) the wormhole's entered mouth; uses only the
// obstacle operations of the base.
void PassWormHole(ProjectileState& ioProjectile, Obstacle& ioWormHole) noexcept;

// Reflection at a body's core when touching it, then one integration step of its force.
// Answers the displacement for the border bounce to apply.
FieldPoint DeflectByBody(ProjectileState& ioProjectile, FieldPoint inCentre, float inCore, bool inAttract,
                         float inStepMs) noexcept;

// One classical fourth-order Runge-Kutta step of h seconds on the integration position and
// velocity, under the pull (or push) g = core^3 x force coefficient x 296.0881 / distance^2.
void IntegrateProjectile(ProjectileState& ioProjectile, float inSeconds, FieldPoint inCentre, float inCore,
                         bool inAttract) noexcept;

} // namespace Volmane::HalvernEngine

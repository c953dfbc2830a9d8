#include "engine/gravity/GravityField.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace Volmane::HalvernEngine;
using namespace Volmane::HalvernEngine::GravityConstants;

namespace {

constexpr int32_t kFirstWall = 0;
constexpr int32_t kFirstWormHole = 4;
constexpr int32_t kFirstPlanet = 8;
constexpr int32_t kFirstRepeller = 12;

ProjectileState MakeProjectile(float inX, float inY, float inDirection, float inSpeed) {
    ProjectileState state;
    state.mX = inX;
    state.mY = inY;
    state.mDirection = inDirection;
    state.mSpeed = inSpeed;
    return state;
}

// Angle difference folded into -pi..pi.
float AngleDistance(float inA, float inB) {
    const double d = std::remainder(static_cast<double>(inA) - inB, 2.0 * M_PI);
    return static_cast<float>(std::fabs(d));
}

float Distance(float inX, float inY, FieldPoint inP) {
    return std::hypot(inX - inP.x, inY - inP.y);
}

class GravityFieldTest : public ::testing::Test {
protected:
    void Place(int32_t inIndex, FieldPoint inA, FieldPoint inB, int32_t inMouth = 0) {
        mObstacles[inIndex]->SetPointA(inA, inMouth);
        mObstacles[inIndex]->SetPointB(inB, inMouth);
    }
    WormHole& Hole(int32_t inIndex) { return static_cast<WormHole&>(*mObstacles[inIndex]); }

    ObstacleArray mObstacles = CreateObstacles();
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Obstacles

TEST_F(GravityFieldTest, CreatesSixteenAbsentObstaclesOfTheFourKindsInIndexOrder) {
    for (int32_t i = 0; i < static_cast<int32_t>(kObstacleCount); ++i) {
        ASSERT_NE(mObstacles[i], nullptr);
        EXPECT_EQ(mObstacles[i]->GetIndex(), i);
        EXPECT_EQ(static_cast<int32_t>(mObstacles[i]->GetKind()), i / 4);
        for (int32_t mouth = 0; mouth < 2; ++mouth) {
            EXPECT_EQ(mObstacles[i]->GetPointA(mouth).x, -1.0f);
            EXPECT_EQ(mObstacles[i]->GetPointB(mouth).y, -1.0f);
            EXPECT_FALSE(mObstacles[i]->IsNear({0.0f, 0.0f}, 5.0f, 5.0f, 5.0f, mouth)) << i;
        }
        EXPECT_FALSE(mObstacles[i]->Touches({-1.0f, -1.0f}, kProjectileRadius)) << i;
    }
}

TEST_F(GravityFieldTest, PointsAreStoredPerMouthByKind) {
    // Walls, planets and repellers keep mouth 0 only; wormholes keep mouths 0 and 1.
    Place(kFirstWall, {0.1f, 0.2f}, {0.3f, 0.4f}, 1);
    EXPECT_EQ(mObstacles[kFirstWall]->GetPointA(0).x, -1.0f);
    Place(kFirstWall, {0.1f, 0.2f}, {0.3f, 0.4f}, 0);
    EXPECT_EQ(mObstacles[kFirstWall]->GetPointB(0).y, 0.4f);
    EXPECT_EQ(mObstacles[kFirstWall]->GetPointA(1).x, 0.1f) << "the mouth is ignored when reading";

    Place(kFirstWormHole, {0.5f, 0.5f}, {0.5f, 0.6f}, 0);
    Place(kFirstWormHole, {1.5f, 0.2f}, {1.6f, 0.2f}, 1);
    Place(kFirstWormHole, {9.0f, 9.0f}, {9.0f, 9.0f}, 2);
    EXPECT_EQ(mObstacles[kFirstWormHole]->GetPointA(0).x, 0.5f);
    EXPECT_EQ(mObstacles[kFirstWormHole]->GetPointA(1).x, 1.5f);
    EXPECT_EQ(mObstacles[kFirstWormHole]->GetPointB(1).x, 1.6f);
    EXPECT_EQ(mObstacles[kFirstWormHole]->GetPointA(2).x, -1.0f);
    EXPECT_EQ(mObstacles[kFirstWormHole]->SurfaceAngle(2), -1.0f);
    EXPECT_FALSE(mObstacles[kFirstWormHole]->IsNear({1.5f, 0.2f}, 1.0f, 1.0f, 1.0f, 2));

    // Non-finite coordinates are stored as absent.
    Place(kFirstWall + 1, {NAN, 0.5f}, {0.5f, INFINITY});
    EXPECT_EQ(mObstacles[kFirstWall + 1]->GetPointA(0).x, -1.0f);
    EXPECT_EQ(mObstacles[kFirstWall + 1]->GetPointB(0).y, -1.0f);
}

TEST_F(GravityFieldTest, SurfaceAngleMirrorsTheSegmentVertically) {
    struct Case {
        FieldPoint a, b;
        float expected;
    };
    const Case cases[] = {
        {{1.0f, 0.5f}, {1.1f, 0.5f}, 0.0f},
        {{1.0f, 0.5f}, {1.0f, 0.6f}, -kHalfPi},
        {{1.0f, 0.5f}, {1.0f, 0.4f}, kHalfPi},
        {{1.0f, 0.5f}, {1.1f, 0.6f}, -kPi / 4.0f},
        {{1.0f, 0.5f}, {0.9f, 0.5f}, kPi},
    };
    for (const Case& c : cases) {
        Place(kFirstWall, c.a, c.b);
        EXPECT_NEAR(mObstacles[kFirstWall]->SurfaceAngle(0), c.expected, 1e-6f);
        Place(kFirstWormHole, c.a, c.b, 1);
        EXPECT_NEAR(mObstacles[kFirstWormHole]->SurfaceAngle(1), c.expected, 1e-6f);
    }
}

TEST_F(GravityFieldTest, BodyRadiusAndCoreFollowPointB) {
    struct Case {
        FieldPoint b;
        float radius;
    };
    const Case cases[] = {
        {{1.2f, 0.5f}, 0.2f},
        {{1.0f, 0.9f}, 0.4f},
        {{1.3f, 0.9f}, 0.5f},
        {{1.01f, 0.5f}, 0.03f}, // closer than 0.03: raised
        {{1.0f, 0.5f}, 0.03f},  // B on A
    };
    for (int32_t index : {kFirstPlanet + 1, kFirstRepeller + 2}) {
        const auto& body = static_cast<const Body&>(*mObstacles[index]);
        EXPECT_EQ(body.GetRadius(), 0.0f);
        EXPECT_EQ(body.GetCore(), 0.0f);
        for (const Case& c : cases) {
            Place(index, {1.0f, 0.5f}, c.b);
            EXPECT_NEAR(body.GetRadius(), c.radius, 1e-6f);
            EXPECT_NEAR(body.GetCore(), 0.173f * std::sqrt(c.radius), 1e-6f);
        }
    }
    // A lone A does not change the reach; mouth 1 is ignored.
    const auto& planet = static_cast<const Body&>(*mObstacles[kFirstPlanet]);
    Place(kFirstPlanet, {1.0f, 0.5f}, {1.2f, 0.5f});
    mObstacles[kFirstPlanet]->SetPointB({1.9f, 0.5f}, 1);
    EXPECT_NEAR(planet.GetRadius(), 0.2f, 1e-6f);
}

TEST_F(GravityFieldTest, ContactTests) {
    Place(kFirstWall, {1.0f, 0.5f}, {1.0f, 0.6f});          // vertical wall x 1, y 0.4..0.6
    Place(kFirstWall + 1, {0.5f, 0.5f}, {0.5f, 0.5f});      // zero length
    Place(kFirstPlanet, {1.0f, 0.5f}, {1.2f, 0.5f});        // reach 0.2
    Place(kFirstWormHole, {0.5f, 0.5f}, {0.5f, 0.6f}, 0);
    struct Case {
        int32_t index;
        FieldPoint position;
        bool touches;
    };
    const Case cases[] = {
        {kFirstWall, {0.99f, 0.5f}, true},
        {kFirstWall, {1.014f, 0.59f}, true},
        {kFirstWall, {0.984f, 0.5f}, false},  // farther than the radius from the line
        {kFirstWall, {1.0f, 0.62f}, false},   // beyond the end, on the line
        {kFirstWall, {1.0f, 0.614f}, true},   // the end plus the radius
        {kFirstWall + 1, {0.5f, 0.5f}, false},
        {kFirstPlanet, {1.2f, 0.5f}, true},
        {kFirstPlanet, {1.214f, 0.5f}, true},
        {kFirstPlanet, {1.216f, 0.5f}, false},
        {kFirstPlanet, {1.15f, 0.65f}, true},
        {kFirstPlanet, {1.16f, 0.66f}, false}, // inside the box, outside the circle
        {kFirstWormHole, {0.49f, 0.45f}, true},
        {kFirstWormHole, {0.484f, 0.45f}, false},
        {kFirstRepeller, {1.0f, 0.5f}, false}, // absent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mObstacles[c.index]->Touches(c.position, kProjectileRadius), c.touches)
            << "obstacle " << c.index << " at " << c.position.x << ", " << c.position.y;
    }
}

// ---------------------------------------------------------------------------------------------
// Border

TEST_F(GravityFieldTest, BorderBounces) {
    struct Case {
        const char* name;
        float x, y, direction;
        float expectedX, expectedY, expectedDirection;
        int32_t expectedBounce;
    };
    // Speed 1 and 10 ms: a step of length 0.01.
    const float diagonal = 0.01f * std::sqrt(0.5f);
    const Case cases[] = {
        {"free", 1.0f, 0.5f, kPi / 4.0f, 1.0f + diagonal, 0.5f + diagonal, kPi / 4.0f, -1},
        {"right", 1.98f, 0.5f, 0.0f, 1.985f, 0.5f, kPi, 0},
        {"left", 0.02f, 0.5f, kPi, 0.015f, 0.5f, 0.0f, 0},
        {"top", 1.0f, 0.98f, kHalfPi, 1.0f, 0.985f, 3.0f * kHalfPi, 0},
        {"bottom", 1.0f, 0.02f, 3.0f * kHalfPi, 1.0f, 0.015f, kHalfPi, 0},
        {"corner", 1.98f, 0.98f, kPi / 4.0f, 1.985f, 0.985f, kPi + kPi / 4.0f, 0},
        {"outside start", 2.5f, -0.3f, 0.3f, 1.985f, 0.015f, kPi + 0.3f, 0},
    };
    for (const Case& c : cases) {
        ProjectileState state = MakeProjectile(c.x, c.y, c.direction, 1.0f);
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_NEAR(state.mX, c.expectedX, 1e-6f) << c.name;
        EXPECT_NEAR(state.mY, c.expectedY, 1e-6f) << c.name;
        EXPECT_LT(AngleDistance(state.mDirection, c.expectedDirection), 1e-5f) << c.name;
        EXPECT_GE(state.mDirection, 0.0f) << c.name;
        EXPECT_LT(state.mDirection, kTwoPi) << c.name;
        EXPECT_EQ(state.mLastBounceKind, c.expectedBounce) << c.name;
        EXPECT_EQ(state.mLastWormHole, -1) << c.name;
        EXPECT_EQ(state.mSpeed, 1.0f) << c.name;
    }
}

TEST_F(GravityFieldTest, StraightRunWithoutObstaclesBouncesOnlyAtTheBorder) {
    ProjectileState state = MakeProjectile(0.015f, 0.985f, kPi / 4.0f, 0.7f);
    int32_t bounces = 0;
    for (int i = 0; i < 10000; ++i) {
        StepProjectile(state, 5.8f, mObstacles);
        bounces += state.mLastBounceKind == 0 ? 1 : 0;
        ASSERT_NE(state.mLastBounceKind, 1);
        ASSERT_GE(state.mX, 0.015f);
        ASSERT_LE(state.mX, 1.985f);
        ASSERT_GE(state.mY, 0.015f);
        ASSERT_LE(state.mY, 0.985f);
    }
    // 58 s at 0.7: about 40 field units travelled, so dozens of bounces.
    EXPECT_GT(bounces, 20);
    EXPECT_EQ(state.mSpeed, 0.7f);
}

// ---------------------------------------------------------------------------------------------
// Walls

TEST_F(GravityFieldTest, WallReflections) {
    struct Case {
        const char* name;
        FieldPoint a, b, position;
        float direction, expectedDirection;
    };
    const Case cases[] = {
        {"vertical", {1.0f, 0.5f}, {1.0f, 0.6f}, {0.99f, 0.5f}, 0.0f, kPi},
        {"vertical, B below", {1.0f, 0.5f}, {1.0f, 0.4f}, {0.99f, 0.5f}, 0.3f, kPi - 0.3f},
        {"horizontal", {1.0f, 0.5f}, {1.1f, 0.5f}, {1.0f, 0.49f}, kPi / 4.0f, 7.0f * kPi / 4.0f},
        {"diagonal", {1.0f, 0.5f}, {1.1f, 0.6f}, {1.005f, 0.495f}, 0.0f, kHalfPi},
    };
    for (const Case& c : cases) {
        Place(kFirstWall + 2, c.a, c.b);
        ProjectileState state = MakeProjectile(c.position.x, c.position.y, c.direction, 1.0f);
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_EQ(state.mLastBounceKind, 1) << c.name;
        EXPECT_LT(AngleDistance(state.mDirection, c.expectedDirection), 1e-5f) << c.name;
        EXPECT_NEAR(state.mX, c.position.x + 0.01f * std::cos(c.expectedDirection), 1e-6f) << c.name;
        EXPECT_NEAR(state.mY, c.position.y + 0.01f * std::sin(c.expectedDirection), 1e-6f) << c.name;
    }
}

TEST_F(GravityFieldTest, ProjectileNeverCrossesAWall) {
    // A wall across the whole height at x 1: a projectile released on the left stays there.
    Place(kFirstWall, {1.0f, 0.5f}, {1.0f, 1.2f});
    ProjectileState state = MakeProjectile(0.3f, 0.3f, 0.4f, 1.5f);
    int32_t wallBounces = 0;
    for (int i = 0; i < 20000; ++i) {
        StepProjectile(state, 5.0f, mObstacles);
        wallBounces += state.mLastBounceKind == 1 ? 1 : 0;
        ASSERT_LT(state.mX, 1.0f) << "step " << i;
    }
    EXPECT_GT(wallBounces, 10);
}

TEST_F(GravityFieldTest, OnlyTheLowestIndexActsWhenWallAndPlanetAreTouched) {
    Place(kFirstWall + 3, {1.0f, 0.5f}, {1.0f, 0.6f});
    Place(kFirstPlanet, {1.05f, 0.5f}, {1.3f, 0.5f});
    ProjectileState state = MakeProjectile(0.99f, 0.5f, 0.0f, 1.0f);
    state.mForceCoefficient = 8.0f;
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(state.mLastBounceKind, 1);
    EXPECT_LT(AngleDistance(state.mDirection, kPi), 1e-5f);
    EXPECT_NEAR(state.mX, 0.98f, 1e-6f) << "moved straight, not pulled";
    EXPECT_EQ(state.mSpeed, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Planets and repellers

TEST_F(GravityFieldTest, CircularOrbitAroundAPlanet) {
    // Reach 0.4, core 0.173 x sqrt(0.4); circular speed sqrt(core^3 x c x 296.0881 / d).
    const FieldPoint centre{1.0f, 0.5f};
    Place(kFirstPlanet + 2, centre, {1.4f, 0.5f});
    const float core = static_cast<const Body&>(*mObstacles[kFirstPlanet + 2]).GetCore();
    for (float coefficient : {1.0f, 4.0f}) {
        const float radius = 0.25f;
        const float speed = std::sqrt(core * core * core * coefficient * kForceScale / radius);
        const float period = kTwoPi * radius / speed;
        ProjectileState state = MakeProjectile(centre.x, centre.y - radius, 0.0f, speed);
        state.mForceCoefficient = coefficient;
        const int steps = static_cast<int>(std::lround(period / 0.002f));
        float swept = 0.0f;
        float previous = std::atan2(state.mY - centre.y, state.mX - centre.x);
        for (int i = 0; i < steps; ++i) {
            StepProjectile(state, 2.0f, mObstacles);
            ASSERT_NEAR(Distance(state.mX, state.mY, centre), radius, 0.01f * radius) << "step " << i;
            ASSERT_EQ(state.mLastBounceKind, -1);
            const float angle = std::atan2(state.mY - centre.y, state.mX - centre.x);
            swept += static_cast<float>(std::remainder(angle - previous, 2.0 * M_PI));
            previous = angle;
        }
        EXPECT_NEAR(swept, kTwoPi, 0.05f) << "one turn, counter-clockwise";
        EXPECT_NEAR(state.mX, centre.x, 0.02f);
        EXPECT_NEAR(state.mY, centre.y - radius, 0.02f);
        EXPECT_NEAR(state.mSpeed, speed, 0.01f * speed);
    }
}

TEST_F(GravityFieldTest, PlanetsPullAndRepellersPush) {
    struct Case {
        int32_t index;
        float sign; // of the change of distance to the centre
    };
    const Case cases[] = {{kFirstPlanet + 1, -1.0f}, {kFirstRepeller + 3, 1.0f}};
    const FieldPoint centre{1.0f, 0.5f};
    for (const Case& c : cases) {
        Place(c.index, centre, {1.0f, 0.9f});
        ProjectileState state = MakeProjectile(1.2f, 0.6f, 0.0f, 0.0f);
        const float before = Distance(state.mX, state.mY, centre);
        StepProjectile(state, 10.0f, mObstacles);
        const float after = Distance(state.mX, state.mY, centre);
        EXPECT_GT(c.sign * (after - before), 1e-5f) << c.index;
        EXPECT_GT(state.mSpeed, 0.0f);
        // The velocity points along the line to the centre.
        const float radial = std::atan2(0.6f - centre.y, 1.2f - centre.x);
        EXPECT_LT(AngleDistance(state.mDirection, c.sign > 0.0f ? radial : radial + kPi), 1e-4f) << c.index;
        Place(c.index, {-1.0f, -1.0f}, {-1.0f, -1.0f});
    }
}

TEST_F(GravityFieldTest, ForceGrowsWithTheCoefficientAndCoefficientZeroGoesStraight) {
    Place(kFirstPlanet, {1.0f, 0.5f}, {1.0f, 0.9f});
    float previousPull = -1.0f;
    for (float coefficient : {0.0f, 1.0f, 2.0f, 8.0f}) {
        ProjectileState state = MakeProjectile(1.2f, 0.5f, kHalfPi, 1.0f);
        state.mForceCoefficient = coefficient;
        StepProjectile(state, 10.0f, mObstacles);
        const float pull = 1.2f - state.mX;
        if (coefficient == 0.0f) {
            EXPECT_NEAR(pull, 0.0f, 1e-6f);
            EXPECT_NEAR(state.mY, 0.51f, 1e-6f);
            EXPECT_LT(AngleDistance(state.mDirection, kHalfPi), 1e-6f);
            EXPECT_NEAR(state.mSpeed, 1.0f, 1e-6f);
        } else {
            EXPECT_GT(pull, previousPull) << coefficient;
        }
        previousPull = pull;
    }
}

TEST_F(GravityFieldTest, CoreReflectsEvenWithoutForce) {
    struct Case {
        int32_t index;
        float coefficient;
    };
    for (const Case& c : {Case{kFirstPlanet + 3, 0.0f}, Case{kFirstRepeller, 0.0f}, Case{kFirstPlanet + 3, 1.0f}}) {
        const FieldPoint centre{1.0f, 0.5f};
        Place(c.index, centre, {1.0f, 0.9f});
        const float core = static_cast<const Body&>(*mObstacles[c.index]).GetCore();
        // Heading straight at the centre from inside core + radius: turned back.
        ProjectileState state = MakeProjectile(centre.x - core - 0.01f, centre.y, 0.0f, 1.0f);
        state.mForceCoefficient = c.coefficient;
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_LT(AngleDistance(state.mDirection, kPi), 1e-4f) << c.index;
        EXPECT_LT(state.mX, centre.x - core - 0.01f) << c.index;
        EXPECT_EQ(state.mLastBounceKind, -1) << "a body is not a wall";
        // A glancing touch at 45 degrees on the left of the core turns +x into -y.
        const float offset = (core + 0.01f) * std::sqrt(0.5f);
        state = MakeProjectile(centre.x - offset, centre.y + offset, 0.0f, 1.0f);
        state.mForceCoefficient = 0.0f;
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_LT(AngleDistance(state.mDirection, kHalfPi), 1e-4f) << c.index;
        Place(c.index, {-1.0f, -1.0f}, {-1.0f, -1.0f});
    }
}

TEST_F(GravityFieldTest, VerticalMotionKeepsItsSpeed) {
    // Straight below the centre and at rest: the pull is purely vertical, so the velocity's x
    // is exactly 0 and the direction exactly vertical. The speed is the velocity's length; a
    // projectile that stopped here would never move again.
    const FieldPoint centre{1.0f, 0.5f};
    Place(kFirstPlanet, centre, {1.0f, 0.9f});
    ProjectileState state = MakeProjectile(1.0f, 0.3f, 0.0f, 0.0f);
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(state.mVelocityX, 0.0f);
    EXPECT_GT(state.mVelocityY, 0.0f);
    EXPECT_LT(AngleDistance(state.mDirection, kHalfPi), 1e-6f);
    EXPECT_TRUE(std::isfinite(state.mSpeed));
    EXPECT_FLOAT_EQ(state.mSpeed, state.mVelocityY);
    EXPECT_GT(state.mY, 0.3f);

    // And onwards: it falls towards the centre, bounces at the core and climbs back.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        StepProjectile(state, 2.0f, mObstacles);
        ASSERT_TRUE(std::isfinite(state.mSpeed) && std::isfinite(state.mDirection));
        ASSERT_GT(state.mSpeed, 0.0f) << "step " << i;
        ASSERT_NEAR(state.mX, 1.0f, 1e-4f);
        lowest = std::min(lowest, state.mY);
        highest = std::max(highest, state.mY);
    }
    EXPECT_LT(highest, centre.y) << "stays below: reflected by the core";
    EXPECT_LT(lowest, 0.3f) << "climbed back past its start";

    // A repeller straight above pushes down: direction exactly -pi/2.
    Place(kFirstRepeller, {1.0f, 0.8f}, {1.0f, 0.4f});
    Place(kFirstPlanet, {-1.0f, -1.0f}, {-1.0f, -1.0f});
    state = MakeProjectile(1.0f, 0.7f, 0.0f, 0.0f);
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_LT(AngleDistance(state.mDirection, -kHalfPi), 1e-6f);
    EXPECT_FLOAT_EQ(state.mSpeed, -state.mVelocityY);
    EXPECT_GT(state.mSpeed, 0.0f);
}

TEST_F(GravityFieldTest, ProjectileAtTheCentreOfABodyStaysFinite) {
    Place(kFirstPlanet, {1.0f, 0.5f}, {1.0f, 0.9f});
    Place(kFirstRepeller, {0.5f, 0.5f}, {0.5f, 0.9f});
    for (FieldPoint start : {FieldPoint{1.0f, 0.5f}, FieldPoint{0.5f, 0.5f}}) {
        for (float speed : {0.0f, 1.0f}) {
            ProjectileState state = MakeProjectile(start.x, start.y, 0.5f, speed);
            state.mForceCoefficient = 8.0f;
            StepProjectile(state, 10.0f, mObstacles);
            EXPECT_TRUE(std::isfinite(state.mX) && std::isfinite(state.mY));
            EXPECT_TRUE(std::isfinite(state.mDirection) && std::isfinite(state.mSpeed));
            EXPECT_LE(state.mSpeed, kMaxSpeed);
        }
    }
}

TEST(GravityIntegrationTest, FreeMotionFallFromRestAndTheCentre) {
    ProjectileState state;
    state.mIntegrationX = 0.3f;
    state.mIntegrationY = 0.4f;
    state.mVelocityX = 1.0f;
    state.mVelocityY = -0.5f;
    state.mForceCoefficient = 0.0f;
    IntegrateProjectile(state, 0.01f, {1.0f, 0.5f}, 0.1f, true);
    EXPECT_NEAR(state.mIntegrationX, 0.31f, 1e-6f);
    EXPECT_NEAR(state.mIntegrationY, 0.395f, 1e-6f);
    EXPECT_EQ(state.mVelocityX, 1.0f);
    EXPECT_EQ(state.mVelocityY, -0.5f);

    // At rest at distance d the first step falls d - (g h^2 / 2) to fourth order.
    state = ProjectileState{};
    state.mIntegrationX = 0.5f;
    state.mIntegrationY = 0.5f;
    state.mForceCoefficient = 1.0f;
    const float core = 0.1f;
    IntegrateProjectile(state, 0.01f, {1.0f, 0.5f}, core, true);
    const float g = core * core * core * kForceScale / 0.25f;
    EXPECT_NEAR(state.mIntegrationX - 0.5f, 0.5f * g * 1e-4f, 1e-6f);
    EXPECT_NEAR(state.mVelocityX, g * 0.01f, 1e-5f);
    EXPECT_EQ(state.mIntegrationY, 0.5f);
    EXPECT_EQ(state.mVelocityY, 0.0f);

    // At the centre there is no acceleration.
    state = ProjectileState{};
    state.mIntegrationX = 1.0f;
    state.mIntegrationY = 0.5f;
    IntegrateProjectile(state, 0.01f, {1.0f, 0.5f}, core, true);
    EXPECT_EQ(state.mVelocityX, 0.0f);
    EXPECT_EQ(state.mVelocityY, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Wormholes

class WormHoleTest : public GravityFieldTest {
protected:
    void SetUp() override {
        // Two vertical mouths of half-length 0.1: x 0.5 and x 1.5, y 0.4..0.6.
        Place(kHole, {0.5f, 0.5f}, {0.5f, 0.6f}, 0);
        Place(kHole, {1.5f, 0.5f}, {1.5f, 0.6f}, 1);
    }
    static constexpr int32_t kHole = kFirstWormHole + 2;
};

TEST_F(WormHoleTest, TransportsThroughTheFrontOfAMouth) {
    struct Case {
        const char* name;
        FieldPoint position;
        float direction;
        FieldPoint expectedExit; // before this step's move
        float expectedDirection;
        int32_t expectedExitMouth;
    };
    const Case cases[] = {
        // Entering mouth 0 from its left (front): out of mouth 1, heading left; the offset
        // along the mouth is mirrored because the projectile is not on B's side.
        {"mouth 0 straight", {0.49f, 0.5f}, 0.0f, {1.5f, 0.49f}, kPi, 1},
        {"mouth 0 above centre", {0.49f, 0.55f}, 0.0f, {1.5f, 0.5f + 0.50990195f * 0.1f}, kPi, 1},
        {"mouth 0 below centre", {0.49f, 0.45f}, 0.0f, {1.5f, 0.5f - 0.50990195f * 0.1f}, kPi, 1},
        // Parallel mouths turn the course by pi: in up and to the right, out down and left.
        {"mouth 0 at an angle", {0.49f, 0.5f}, 0.5f, {1.5f, 0.49f}, kPi + 0.5f, 1},
        {"mouth 1 straight", {1.49f, 0.5f}, 0.0f, {0.5f, 0.49f}, kPi, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        ProjectileState state = MakeProjectile(c.position.x, c.position.y, c.direction, 1.0f);
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_EQ(state.mLastWormHole, kHole) << c.name;
        EXPECT_EQ(state.mLastBounceKind, -1) << c.name;
        EXPECT_LT(AngleDistance(state.mDirection, c.expectedDirection), 1e-5f) << c.name;
        EXPECT_NEAR(state.mX, c.expectedExit.x + 0.01f * std::cos(c.expectedDirection), 1e-5f) << c.name;
        EXPECT_NEAR(state.mY, c.expectedExit.y + 0.01f * std::sin(c.expectedDirection), 1e-5f) << c.name;
        EXPECT_EQ(Hole(kHole).GetExitMouth(), c.expectedExitMouth) << c.name;
        // Leave the hole so the next case starts fresh.
        EXPECT_FALSE(mObstacles[kHole]->Touches({1.0f, 0.1f}, kProjectileRadius));
        EXPECT_EQ(Hole(kHole).GetExitMouth(), -1);
    }
}

TEST_F(WormHoleTest, PassageIsOneWayUntilTheProjectileHasLeftBothMouths) {
    ProjectileState state = MakeProjectile(0.49f, 0.5f, 0.0f, 1.0f);
    StepProjectile(state, 10.0f, mObstacles);
    ASSERT_EQ(state.mLastWormHole, kHole);
    ASSERT_NEAR(state.mX, 1.49f, 1e-5f);

    // Still at mouth 1, the one it came out of: it does not pass back.
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(state.mLastWormHole, -1);
    EXPECT_EQ(Hole(kHole).EnteredMouth(), 1);
    EXPECT_EQ(Hole(kHole).GetExitMouth(), 1);
    EXPECT_NEAR(state.mX, 1.48f, 1e-5f);

    // Clear of both mouths: the exit mouth is forgotten.
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(Hole(kHole).GetExitMouth(), -1);

    // Turned around, it enters mouth 1 from its front and comes out of mouth 0.
    state.mDirection = 0.0f;
    state.mX = 1.49f;
    state.mY = 0.5f;
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(state.mLastWormHole, kHole);
    EXPECT_NEAR(state.mX, 0.49f, 1e-5f);
}

TEST_F(WormHoleTest, BackOfAMouthReflectsLikeAWall) {
    struct Case {
        FieldPoint position;
        float direction, expectedDirection;
    };
    const Case cases[] = {
        {{0.51f, 0.5f}, kPi, 0.0f},
        {{0.51f, 0.5f}, kPi - 0.4f, 0.4f},
        {{1.51f, 0.5f}, kPi + 0.2f, kTwoPi - 0.2f},
    };
    for (const Case& c : cases) {
        ProjectileState state = MakeProjectile(c.position.x, c.position.y, c.direction, 1.0f);
        StepProjectile(state, 10.0f, mObstacles);
        EXPECT_EQ(state.mLastWormHole, -1);
        EXPECT_EQ(state.mLastBounceKind, -1) << "a mouth's back is not a wall bounce";
        EXPECT_LT(AngleDistance(state.mDirection, c.expectedDirection), 1e-5f);
        EXPECT_NEAR(state.mX, c.position.x + 0.01f * std::cos(c.expectedDirection), 1e-5f);
        EXPECT_EQ(Hole(kHole).GetExitMouth(), -1);
    }
}

TEST_F(WormHoleTest, MouthOneWinsWhenBothAreTouched) {
    // Both mouths cross at the same place.
    Place(kHole, {1.0f, 0.5f}, {1.0f, 0.6f}, 0);
    Place(kHole, {1.0f, 0.5f}, {1.1f, 0.5f}, 1);
    EXPECT_TRUE(mObstacles[kHole]->Touches({1.0f, 0.5f}, kProjectileRadius));
    EXPECT_EQ(mObstacles[kHole]->EnteredMouth(), 1);
}

TEST_F(WormHoleTest, LowerIndexWallShieldsTheMouth) {
    Place(kFirstWall + 1, {0.5f, 0.5f}, {0.5f, 0.6f});
    ProjectileState state = MakeProjectile(0.49f, 0.5f, 0.0f, 1.0f);
    StepProjectile(state, 10.0f, mObstacles);
    EXPECT_EQ(state.mLastBounceKind, 1);
    EXPECT_EQ(state.mLastWormHole, -1);
    EXPECT_NEAR(state.mX, 0.48f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Robustness

namespace {

bool IsSubnormal(float inValue) {
    return std::fpclassify(inValue) == FP_SUBNORMAL;
}

void ExpectSane(const ProjectileState& inState, int inStep) {
    ASSERT_TRUE(std::isfinite(inState.mX) && std::isfinite(inState.mY)) << inStep;
    ASSERT_GE(inState.mX, 0.015f) << inStep;
    ASSERT_LE(inState.mX, 1.985f) << inStep;
    ASSERT_GE(inState.mY, 0.015f) << inStep;
    ASSERT_LE(inState.mY, 0.985f) << inStep;
    ASSERT_GE(inState.mDirection, 0.0f) << inStep;
    ASSERT_LT(inState.mDirection, kTwoPi) << inStep;
    ASSERT_TRUE(std::isfinite(inState.mSpeed)) << inStep;
    ASSERT_LE(std::fabs(inState.mSpeed), kMaxSpeed) << inStep;
    ASSERT_TRUE(std::isfinite(inState.mVelocityX) && std::isfinite(inState.mVelocityY)) << inStep;
    ASSERT_TRUE(std::isfinite(inState.mIntegrationX) && std::isfinite(inState.mIntegrationY)) << inStep;
    ASSERT_FALSE(IsSubnormal(inState.mSpeed) || IsSubnormal(inState.mVelocityX) ||
                 IsSubnormal(inState.mVelocityY))
        << inStep;
    ASSERT_TRUE(inState.mLastBounceKind >= -1 && inState.mLastBounceKind <= 1) << inStep;
    ASSERT_TRUE(inState.mLastWormHole == -1 || (inState.mLastWormHole >= 4 && inState.mLastWormHole <= 7)) << inStep;
}

} // namespace

TEST(GravityFieldRandomTest, LongRandomRunsStayFiniteAndBounded) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-0.2f, 2.2f);
    float fastest = 0.0f;
    int passages = 0;
    for (int layout = 0; layout < 60; ++layout) {
        ObstacleArray obstacles = CreateObstacles();
        for (int32_t i = 0; i < static_cast<int32_t>(kObstacleCount); ++i) {
            if (unit(random) < 0.25f) {
                continue; // left absent
            }
            for (int32_t mouth = 0; mouth < 2; ++mouth) {
                const FieldPoint a{wide(random), wide(random) * 0.5f};
                FieldPoint b{a.x + (unit(random) - 0.5f) * 0.6f, a.y + (unit(random) - 0.5f) * 0.6f};
                if (unit(random) < 0.05f) {
                    b = a; // degenerate
                }
                obstacles[i]->SetPointA(a, mouth);
                obstacles[i]->SetPointB(b, mouth);
            }
        }
        ProjectileState state = MakeProjectile(unit(random) * 2.0f, unit(random), unit(random) * kTwoPi,
                                               0.5f + 3.5f * unit(random));
        state.mForceCoefficient = std::floor(unit(random) * 9.0f);
        for (int step = 0; step < 4000; ++step) {
            const float stepMs = unit(random) < 0.01f ? 0.0f : 0.5f + 30.0f * unit(random);
            StepProjectile(state, stepMs, obstacles);
            ExpectSane(state, step);
            if (::testing::Test::HasFatalFailure()) {
                FAIL() << "layout " << layout;
            }
            fastest = std::max(fastest, state.mSpeed);
            passages += state.mLastWormHole >= 0 ? 1 : 0;
        }
    }
    EXPECT_GT(passages, 0) << "the runs exercise the wormholes";
    EXPECT_GT(fastest, 4.0f) << "the runs exercise the bodies' pull";
}

TEST(GravityFieldRandomTest, HostileInputsStayFiniteAndBounded) {
    ObstacleArray obstacles = CreateObstacles();
    // Absurd bodies, huge and out of the field, and a wall far away.
    obstacles[8]->SetPointA({1.0f, 0.5f}, 0);
    obstacles[8]->SetPointB({3e38f, -3e38f}, 0);
    obstacles[12]->SetPointA({1e30f, 1e30f}, 0);
    obstacles[12]->SetPointB({-1e30f, 0.5f}, 0);
    obstacles[4]->SetPointA({0.5f, 0.5f}, 0);
    obstacles[4]->SetPointB({0.5f, 0.6f}, 0);
    obstacles[4]->SetPointA({1e30f, 1e30f}, 1);
    obstacles[4]->SetPointB({-1e30f, -1e30f}, 1);
    const float steps[] = {NAN, INFINITY, -5.0f, 1e30f, 10.0f, 0.0f};
    const float coefficients[] = {1.0f, 8.0f, 1e30f, NAN, -8.0f};
    int index = 0;
    for (float coefficient : coefficients) {
        for (float stepMs : steps) {
            ProjectileState state = MakeProjectile(0.49f, 0.5f, 0.0f, 4.0f);
            state.mForceCoefficient = coefficient;
            for (int i = 0; i < 200; ++i) {
                StepProjectile(state, stepMs, obstacles);
                ExpectSane(state, index++);
                if (::testing::Test::HasFatalFailure()) {
                    FAIL() << "coefficient " << coefficient << " step " << stepMs;
                }
            }
        }
    }
    // A state that is not a number on entry is brought back.
    ProjectileState broken = MakeProjectile(NAN, INFINITY, NAN, NAN);
    StepProjectile(broken, 10.0f, obstacles);
    ExpectSane(broken, -1);
    broken = MakeProjectile(1.0f, 0.5f, 1e30f, 1e30f);
    StepProjectile(broken, 10.0f, obstacles);
    ExpectSane(broken, -2);
}

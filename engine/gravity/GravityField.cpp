#include "engine/gravity/GravityField.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Volmane::HalvernEngine {

using namespace GravityConstants;

namespace {

// Tiny magnitudes that could decay into denormals are held at zero.
constexpr float kTiny = 1e-30f;

float Finite(float inValue, float inFallback) noexcept {
    return std::isfinite(inValue) ? inValue : inFallback;
}

FieldPoint StoredPoint(FieldPoint inPoint) noexcept {
    return {Finite(inPoint.x, kAbsent), Finite(inPoint.y, kAbsent)};
}

float Length(float inX, float inY) noexcept {
    return std::sqrt(inX * inX + inY * inY);
}

float FlushTiny(float inValue) noexcept {
    return std::fabs(inValue) < kTiny ? 0.0f : inValue;
}

// Into 0..2 pi: raised by 2 pi while negative, then the remainder by 2 pi. Reducing first keeps
// the raising to a single addition whatever the argument.
float WrapAngle(float inAngle) noexcept {
    float angle = std::fmod(inAngle, kTwoPi);
    if (angle < 0.0f) {
        angle += kTwoPi;
    }
    return std::fmod(angle, kTwoPi);
}

// Distance from P to the line through A and B; infinite when A and B do not define a line.
float DistanceToLine(FieldPoint inPosition, FieldPoint inA, FieldPoint inB) noexcept {
    const float lineX = inB.x - inA.x;
    const float lineY = inB.y - inA.y;
    const float length = Length(lineX, lineY);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return INFINITY;
    }
    const float cross = lineX * (inPosition.y - inA.y) - lineY * (inPosition.x - inA.x);
    return std::fabs(cross) / length;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Obstacle

FieldPoint Obstacle::GetPointA(int32_t /*inMouth*/) const noexcept {
    return mPointA;
}

FieldPoint Obstacle::GetPointB(int32_t /*inMouth*/) const noexcept {
    return mPointB;
}

void Obstacle::SetPointA(FieldPoint inPoint, int32_t inMouth) noexcept {
    if (inMouth == 0) {
        mPointA = StoredPoint(inPoint);
    }
}

void Obstacle::SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept {
    if (inMouth == 0) {
        mPointB = StoredPoint(inPoint);
    }
}

bool Obstacle::BoxOverlaps(FieldPoint inCentre, FieldPoint inPosition, float inRadius, float inHalfWidth,
                           float inHalfHeight) noexcept {
    return inPosition.x + inRadius >= inCentre.x - inHalfWidth && inPosition.x - inRadius <= inCentre.x + inHalfWidth &&
           inPosition.y + inRadius >= inCentre.y - inHalfHeight && inPosition.y - inRadius <= inCentre.y + inHalfHeight;
}

bool Obstacle::IsNear(FieldPoint inPosition, float inRadius, float inHalfWidth, float inHalfHeight,
                      int32_t /*inMouth*/) const noexcept {
    if (IsAbsent(mPointA, mPointB)) {
        return false;
    }
    return BoxOverlaps(mPointA, inPosition, inRadius, inHalfWidth, inHalfHeight);
}

float Obstacle::SurfaceAngle(int32_t /*inMouth*/) const noexcept {
    return std::atan2(mPointA.y - mPointB.y, mPointB.x - mPointA.x);
}

bool Obstacle::SegmentTouches(FieldPoint inPosition, float inRadius, float inExtraWidth,
                              int32_t inMouth) const noexcept {
    const FieldPoint a = GetPointA(inMouth);
    const FieldPoint b = GetPointB(inMouth);
    if (!IsNear(inPosition, inRadius, std::fabs(b.x - a.x) + inExtraWidth, std::fabs(b.y - a.y), inMouth)) {
        return false;
    }
    return DistanceToLine(inPosition, a, b) < inRadius;
}

// ---------------------------------------------------------------------------------------------
// Wall

bool Wall::Touches(FieldPoint inPosition, float inRadius) noexcept {
    return SegmentTouches(inPosition, inRadius, 0.01f, 0);
}

// ---------------------------------------------------------------------------------------------
// Planet and repeller

void Body::SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept {
    if (inMouth != 0) {
        return;
    }
    Obstacle::SetPointB(inPoint, inMouth);
    mRadius = std::max(Length(mPointB.x - mPointA.x, mPointB.y - mPointA.y), kMinBodyRadius);
    mCore = std::sqrt(mRadius) * kCoreScale;
}

bool Body::Touches(FieldPoint inPosition, float inRadius) noexcept {
    if (!IsNear(inPosition, inRadius, mRadius, mRadius, 0)) {
        return false;
    }
    return Length(inPosition.x - mPointA.x, inPosition.y - mPointA.y) < mRadius + inRadius;
}

// ---------------------------------------------------------------------------------------------
// Wormhole

FieldPoint WormHole::GetPointA(int32_t inMouth) const noexcept {
    if (inMouth == 0) {
        return mPointA;
    }
    return inMouth == 1 ? mMouth1A : FieldPoint{kAbsent, kAbsent};
}

FieldPoint WormHole::GetPointB(int32_t inMouth) const noexcept {
    if (inMouth == 0) {
        return mPointB;
    }
    return inMouth == 1 ? mMouth1B : FieldPoint{kAbsent, kAbsent};
}

void WormHole::SetPointA(FieldPoint inPoint, int32_t inMouth) noexcept {
    if (inMouth == 0) {
        mPointA = StoredPoint(inPoint);
    } else if (inMouth == 1) {
        mMouth1A = StoredPoint(inPoint);
    }
}

void WormHole::SetPointB(FieldPoint inPoint, int32_t inMouth) noexcept {
    if (inMouth == 0) {
        mPointB = StoredPoint(inPoint);
    } else if (inMouth == 1) {
        mMouth1B = StoredPoint(inPoint);
    }
}

bool WormHole::IsNear(FieldPoint inPosition, float inRadius, float inHalfWidth, float inHalfHeight,
                      int32_t inMouth) const noexcept {
    if (inMouth != 0 && inMouth != 1) {
        return false;
    }
    const FieldPoint a = GetPointA(inMouth);
    if (IsAbsent(a, GetPointB(inMouth))) {
        return false;
    }
    return BoxOverlaps(a, inPosition, inRadius, inHalfWidth, inHalfHeight);
}

bool WormHole::Touches(FieldPoint inPosition, float inRadius) noexcept {
    const bool touched0 = SegmentTouches(inPosition, inRadius, 0.005f, 0);
    if (touched0) {
        mEntered = 0;
    }
    const bool touched1 = SegmentTouches(inPosition, inRadius, 0.005f, 1);
    if (touched1) {
        mEntered = 1;
    }
    const bool passes = (touched0 && mExitMouth != 0) || (touched1 && mExitMouth != 1);
    if (!touched0 && !touched1) {
        mExitMouth = -1;
    }
    return passes;
}

void WormHole::UpdateExitMouth(float inRelativeAngle) noexcept {
    if (mExitMouth == -1 && static_cast<double>(inRelativeAngle) <= std::numbers::pi) {
        mExitMouth = (mEntered + 1) % 2;
    }
}

float WormHole::SurfaceAngle(int32_t inMouth) const noexcept {
    if (inMouth != 0 && inMouth != 1) {
        return -1.0f;
    }
    const FieldPoint a = GetPointA(inMouth);
    const FieldPoint b = GetPointB(inMouth);
    return std::atan2(a.y - b.y, b.x - a.x);
}

// ---------------------------------------------------------------------------------------------
// The field

ObstacleArray CreateObstacles() {
    ObstacleArray obstacles;
    for (uint32_t i = 0; i < kObstacleCount; ++i) {
        const auto index = static_cast<int32_t>(i);
        switch (static_cast<ObstacleKind>(i / kObstaclesPerKind)) {
        case ObstacleKind::Wall:
            obstacles[i] = std::make_unique<Wall>(index);
            break;
        case ObstacleKind::WormHole:
            obstacles[i] = std::make_unique<WormHole>(index);
            break;
        case ObstacleKind::Planet:
            obstacles[i] = std::make_unique<Planet>(index);
            break;
        case ObstacleKind::Repeller:
            obstacles[i] = std::make_unique<Repeller>(index);
            break;
        }
    }
    return obstacles;
}

float BounceAtBorder(ProjectileState& ioProjectile, float inPosition, float inChange, float inExtent,
                     bool inHorizontal) noexcept {
    ioProjectile.mDirection = std::fmod(ioProjectile.mDirection + kTwoPi, kTwoPi);
    const float low = kProjectileRadius;
    const float high = inExtent - kProjectileRadius;
    float position = inPosition + inChange;
    if (position < low || position > high) {
        const float mirror = inHorizontal ? -kPi : -0.0f;
        ioProjectile.mDirection = std::fmod(mirror - ioProjectile.mDirection + kTwoPi, kTwoPi);
        ioProjectile.mLastBounceKind = 0;
    }
    if (!(position >= low)) { // also catches a position that is not a number
        position = low;
    }
    if (position > high) {
        position = high;
    }
    return position;
}

void PassWormHole(ProjectileState& ioProjectile, Obstacle& ioWormHole) noexcept {
    const int32_t entered = ioWormHole.EnteredMouth() == 1 ? 1 : 0;
    const float enteredAngle = ioWormHole.SurfaceAngle(entered);
    const float reversed = WrapAngle(-ioProjectile.mDirection);
    const float difference = reversed - enteredAngle;
    const float relative = WrapAngle(difference);
    ioWormHole.UpdateExitMouth(relative);

    if (relative > kPi) {
        // The back of the mouth reflects like a wall.
        ioProjectile.mDirection = std::fmod(kTwoPi - (2.0f * enteredAngle + ioProjectile.mDirection), kTwoPi);
        return;
    }

    ioProjectile.mLastWormHole = ioWormHole.GetIndex();
    const int32_t exit = (entered + 1) % 2;
    const float exitAngle = ioWormHole.SurfaceAngle(exit);
    const FieldPoint entryA = ioWormHole.GetPointA(entered);
    const FieldPoint entryB = ioWormHole.GetPointB(entered);
    const FieldPoint exitA = ioWormHole.GetPointA(exit);
    const FieldPoint exitB = ioWormHole.GetPointB(exit);

    // The offset from the entry mouth's centre, relative to its half-length, is carried over to
    // the exit mouth.
    const float entryLength = Length(entryB.x - entryA.x, entryB.y - entryA.y);
    float share = 0.0f;
    if (entryLength > 0.0f) {
        share = Finite(Length(ioProjectile.mX - entryA.x, ioProjectile.mY - entryA.y) / entryLength, 0.0f);
    }
    float offsetX = share * (exitB.x - exitA.x);
    float offsetY = share * (exitB.y - exitA.y);
    if (!((entryB.y - entryA.y) * (ioProjectile.mY - entryA.y) > 0.0f) && exitB.y != exitA.y) {
        offsetX = -offsetX;
        offsetY = -offsetY;
    }
    ioProjectile.mX = exitA.x + offsetX;
    ioProjectile.mY = exitA.y + offsetY;
    ioProjectile.mDirection = WrapAngle(-(exitAngle - kPi + difference));
}

void IntegrateProjectile(ProjectileState& ioProjectile, float inSeconds, FieldPoint inCentre, float inCore,
                         bool inAttract) noexcept {
    const float strength = inCore * inCore * inCore * ioProjectile.mForceCoefficient * kForceScale;
    const auto acceleration = [&](float inX, float inY, float& outX, float& outY) noexcept {
        const float towardsX = inCentre.x - inX;
        const float towardsY = inCentre.y - inY;
        const float squared = towardsX * towardsX + towardsY * towardsY;
        if (!(squared > 1e-10f)) {
            outX = 0.0f;
            outY = 0.0f;
            return;
        }
        const float distance = std::sqrt(squared);
        float g = strength / squared;
        if (!inAttract) {
            g = -g;
        }
        outX = g * towardsX / distance;
        outY = g * towardsY / distance;
    };

    const float h = inSeconds;
    const float half = h * 0.5f;
    const float px = ioProjectile.mIntegrationX;
    const float py = ioProjectile.mIntegrationY;
    const float vx = ioProjectile.mVelocityX;
    const float vy = ioProjectile.mVelocityY;

    float acc1x, acc1y, acc2x, acc2y, acc3x, acc3y, acc4x, acc4y;
    acceleration(px, py, acc1x, acc1y);
    const float vel1x = vx;
    const float vel1y = vy;
    const float vel2x = vx + acc1x * half;
    const float vel2y = vy + acc1y * half;
    acceleration(px + vel1x * half, py + vel1y * half, acc2x, acc2y);
    const float vel3x = vx + acc2x * half;
    const float vel3y = vy + acc2y * half;
    acceleration(px + vel2x * half, py + vel2y * half, acc3x, acc3y);
    const float vel4x = vx + acc3x * h;
    const float vel4y = vy + acc3y * h;
    acceleration(px + vel3x * h, py + vel3y * h, acc4x, acc4y);

    ioProjectile.mIntegrationX = px + h * ((vel2x + vel3x) * 0.33333334f + (vel1x + vel4x) * 0.16666667f);
    ioProjectile.mIntegrationY = py + h * ((vel2y + vel3y) * 0.33333334f + (vel1y + vel4y) * 0.16666667f);
    ioProjectile.mVelocityX = vx + h * ((acc1x + acc4x) * 0.16666667f + (acc2x + acc3x) * 0.33333334f);
    ioProjectile.mVelocityY = vy + h * ((acc1y + acc4y) * 0.16666667f + (acc2y + acc3y) * 0.33333334f);
}

FieldPoint DeflectByBody(ProjectileState& ioProjectile, FieldPoint inCentre, float inCore, bool inAttract,
                         float inStepMs) noexcept {
    const float x = ioProjectile.mX;
    const float y = ioProjectile.mY;
    const float fromCentreX = x - inCentre.x;
    const float fromCentreY = y - inCentre.y;
    if (Length(fromCentreX, fromCentreY) < inCore + kProjectileRadius) {
        // Touching the body itself: reflect at its surface.
        const float normal = std::atan2(-fromCentreY, -fromCentreX);
        ioProjectile.mDirection = std::fmod((kHalfPi - normal) * -2.0f - ioProjectile.mDirection + kTwoPi, kTwoPi);
    }

    const float seconds = inStepMs * 0.001f;
    const float startVelocityX = ioProjectile.mSpeed * std::cos(ioProjectile.mDirection);
    const float startVelocityY = ioProjectile.mSpeed * std::sin(ioProjectile.mDirection);
    ioProjectile.mIntegrationX = x;
    ioProjectile.mIntegrationY = y;
    ioProjectile.mVelocityX = startVelocityX;
    ioProjectile.mVelocityY = startVelocityY;
    IntegrateProjectile(ioProjectile, seconds, inCentre, inCore, inAttract);

    if (!std::isfinite(ioProjectile.mVelocityX) || !std::isfinite(ioProjectile.mVelocityY) ||
        !std::isfinite(ioProjectile.mIntegrationX) || !std::isfinite(ioProjectile.mIntegrationY)) {
        // The force overflowed (a body of absurd size): the projectile keeps its course.
        ioProjectile.mVelocityX = startVelocityX;
        ioProjectile.mVelocityY = startVelocityY;
        ioProjectile.mIntegrationX = x + startVelocityX * seconds;
        ioProjectile.mIntegrationY = y + startVelocityY * seconds;
    }

    float vx = FlushTiny(ioProjectile.mVelocityX);
    float vy = FlushTiny(ioProjectile.mVelocityY);
    ioProjectile.mDirection = std::atan2(vy, vx);
    // The speed is the velocity's length; dividing a component by the cosine of the direction
    // would lose it when the projectile moves vertically.
    float speed = std::hypot(vx, vy);
    if (speed > kMaxSpeed) {
        const float scale = kMaxSpeed / speed;
        vx *= scale;
        vy *= scale;
        speed = kMaxSpeed;
    }
    ioProjectile.mVelocityX = vx;
    ioProjectile.mVelocityY = vy;
    ioProjectile.mSpeed = FlushTiny(speed);
    return {ioProjectile.mIntegrationX - x, ioProjectile.mIntegrationY - y};
}

void StepProjectile(ProjectileState& ioProjectile, float inStepMs, const ObstacleArray& inObstacles) noexcept {
    // Whatever the caller left in the state, the step starts from finite, bounded values.
    ioProjectile.mDirection = Finite(ioProjectile.mDirection, 0.0f);
    ioProjectile.mSpeed = std::clamp(Finite(ioProjectile.mSpeed, 0.0f), -kMaxSpeed, kMaxSpeed);
    ioProjectile.mX = Finite(ioProjectile.mX, kProjectileRadius);
    ioProjectile.mY = Finite(ioProjectile.mY, kProjectileRadius);
    ioProjectile.mForceCoefficient = Finite(ioProjectile.mForceCoefficient, 0.0f);
    const float stepMs = std::clamp(Finite(inStepMs, 0.0f), 0.0f, kMaxStepMs);

    ioProjectile.mLastBounceKind = -1;
    ioProjectile.mLastWormHole = -1;
    const float length = stepMs * 0.001f * ioProjectile.mSpeed;
    float dx = std::cos(ioProjectile.mDirection) * length;
    float dy = std::sin(ioProjectile.mDirection) * length;

    const FieldPoint position{ioProjectile.mX, ioProjectile.mY};
    for (const auto& obstacle : inObstacles) {
        if (!obstacle || !obstacle->Touches(position, kProjectileRadius)) {
            continue;
        }
        switch (obstacle->GetKind()) {
        case ObstacleKind::Wall: {
            const float surface = obstacle->SurfaceAngle(0);
            ioProjectile.mDirection = std::fmod(kTwoPi - (2.0f * surface + ioProjectile.mDirection), kTwoPi);
            ioProjectile.mLastBounceKind = 1;
            dx = std::cos(ioProjectile.mDirection) * length;
            dy = std::sin(ioProjectile.mDirection) * length;
            break;
        }
        case ObstacleKind::WormHole:
            PassWormHole(ioProjectile, *obstacle);
            dx = std::cos(ioProjectile.mDirection) * length;
            dy = std::sin(ioProjectile.mDirection) * length;
            break;
        case ObstacleKind::Planet:
        case ObstacleKind::Repeller:
            if (const auto* body = dynamic_cast<const Body*>(obstacle.get())) {
                const FieldPoint change = DeflectByBody(ioProjectile, body->GetPointA(0), body->GetCore(),
                                                        body->GetKind() == ObstacleKind::Planet, stepMs);
                dx = change.x;
                dy = change.y;
            }
            break;
        }
        break; // at most one obstacle acts per step
    }

    ioProjectile.mX = BounceAtBorder(ioProjectile, ioProjectile.mX, dx, kFieldWidth, true);
    ioProjectile.mY = BounceAtBorder(ioProjectile, ioProjectile.mY, dy, kFieldHeight, false);
}

} // namespace Volmane::HalvernEngine

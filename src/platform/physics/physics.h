#pragma once
// Everything of platform/physics in one include.
#include "platform/geometry/polygon.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/joint.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/polygon_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_joint.h"

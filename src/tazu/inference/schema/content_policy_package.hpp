// The content policy package in one include. Its public names, in order:
// AudioConstraint, AudioUnit, ContentPolicy, ImageConstraint, ImageUnit,
// OnViolation, TextConstraint, TextUnit. BaseConstraint is reached through
// content_policy/constraint.hpp.
//   #include "tazu/inference/schema/content_policy_package.hpp"
//   using namespace tazu::inference::schema::content_policy;
#pragma once
#include "tazu/inference/schema/content_policy/audio_constraint.hpp"
#include "tazu/inference/schema/content_policy/content_policy.hpp"
#include "tazu/inference/schema/content_policy/image_constraint.hpp"
#include "tazu/inference/schema/content_policy/text_constraint.hpp"

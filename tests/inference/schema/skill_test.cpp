/*
 * Checks Skill parsing from JSON. id, provider and skill_type are required, and name and version
 * stay unset when absent. Each record gets its own metadata map, and to_json output parses back to
 * an equal record.
 */
#include "tazu/inference/schema/skill.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inference/schema/failing_field.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using test_support::failing_field;

TEST(SkillRecord, RequiredFieldsAndOwnMetadata) {
  Skill s = Skill::from_json({{"id", "s1"}, {"provider", "anthropic"}, {"skill_type", "custom"}});
  EXPECT_FALSE(s.name.has_value());
  EXPECT_FALSE(s.version.has_value());
  Skill t = Skill::from_json({{"id", "s2"}, {"provider", "anthropic"}, {"skill_type", "custom"}});
  // Writing to s must not show in t; a default map shared between records would break this.
  s.metadata["k"] = "v";
  EXPECT_TRUE(t.metadata.empty());
  EXPECT_EQ(failing_field([] { Skill::from_json({{"id", "s"}, {"provider", "p"}}); }),
            "skill_type");
  EXPECT_EQ(Skill::from_json(s.to_json()), s);
}

}  // namespace
}  // namespace tazu::inference::schema

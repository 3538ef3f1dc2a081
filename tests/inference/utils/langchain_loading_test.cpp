/*
 * Tests load_langchain_model and parse_model_data. load_langchain_model splits a
 * "<package>.<class>" path, checks that the package is built in, and looks the class up in
 * LangChainModelRegistry. It then calls the class's factory with the settings plus a model key.
 * parse_model_data reads a built model back into its name and path. A fake model registered once
 * for the suite keeps its settings, so the tests can see what the factory received.
 */
#include "tazu/inference/utils/langchain_loading.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::utils {
namespace {

// A model that keeps the settings it was built with.
class FakeChatModel : public LangChainModel {
 public:
  // parse_model_data keeps only the first dotted part of module: the default gives
  // "langchain_openai" and "a" stays "a".
  FakeChatModel(Json settings, std::string module = "langchain_openai.chat_models.base")
      : settings_(std::move(settings)), module_(std::move(module)) {}
  Json model_dump() const override { return settings_; }
  std::string_view class_name() const override { return "FakeChat"; }
  std::string_view module_name() const override { return module_; }

 private:
  Json settings_;
  std::string module_;
};

class LangChainLoadingTest : public ::testing::Test {
 protected:
  // Registered once for the whole suite under langchain_openai and FakeChat. The factory raises
  // for an empty api_key, so the pass-through of model errors can be checked.
  static void SetUpTestSuite() {
    LangChainModelRegistry::instance().add("langchain_openai", "FakeChat", [](const Json& settings) {
      if (settings.contains("api_key") && settings["api_key"] == "") throw core::ValueError("api_key is empty");
      return std::make_shared<FakeChatModel>(settings);
    });
  }
};

TEST_F(LangChainLoadingTest, BuildsARegisteredClassWithTheModelName) {
  auto model = load_langchain_model("langchain_openai.FakeChat", "gpt-4.1", Json::object());
  // The model name is added as the model setting, and other settings are passed along beside it.
  EXPECT_EQ(model->model_dump(), Json({{"model", "gpt-4.1"}}));
  auto other = load_langchain_model("langchain_openai.FakeChat", "gpt-4.1", {{"model_name", "x"}, {"temperature", 0}});
  EXPECT_EQ(other->model_dump(), Json({{"model", "gpt-4.1"}, {"model_name", "x"}, {"temperature", 0}}));
  // Each load calls the factory again, so two loads give distinct instances.
  EXPECT_NE(model, load_langchain_model("langchain_openai.FakeChat", "gpt-4.1", Json::object()));
}

TEST_F(LangChainLoadingTest, Failures) {
  try {
    // A path with no dot is rejected before any lookup, and the error has no chained cause.
    load_langchain_model("ChatOpenAI", "m", Json::object());
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Invalid format: 'ChatOpenAI'. Expected '<package>.<class>'.");
    EXPECT_FALSE(e.cause());
  }
  // A package that is not built in fails in the package check.
  EXPECT_THROW(load_langchain_model("some_unknown_pkg.Model", "m", Json::object()), core::ImportError);
  // A built-in package without that class fails in resolution.
  EXPECT_THROW(load_langchain_model("langchain_openai.NoSuchModel", "m", Json::object()), core::KeyError);
  // An empty class name after the dot is looked up like any other and is not found.
  EXPECT_THROW(load_langchain_model("langchain_openai.", "m", Json::object()), core::KeyError);
  try {
    // A model key in settings clashes with the added model name and raises TypeError; it does not
    // override it.
    load_langchain_model("langchain_openai.FakeChat", "m", {{"model", "other"}});
    FAIL();
  } catch (const core::TypeError& e) {
    EXPECT_STREQ(e.what(), "FakeChat() got multiple values for keyword argument 'model'");
  }
  // The model's own errors pass through unchanged.
  try {
    load_langchain_model("langchain_openai.FakeChat", "m", {{"api_key", ""}});
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "api_key is empty");
  }
}

TEST(ParseModelDataTest, NameAndTopLevelPath) {
  struct Case {
    Json settings;
    Json name;
  };
  // The name is the first of model, model_name and model_id whose value is not empty, null or
  // zero. For example, {"model": 0, "model_id": "x"} gives "x", and a non-string such as 42 is
  // kept as is.
  const std::vector<Case> cases = {
      {{{"model", "gpt-4.1"}}, "gpt-4.1"},
      {{{"model", ""}, {"model_name", "claude"}}, "claude"},
      {{{"model", nullptr}, {"model_id", "titan"}}, "titan"},
      {{{"model_name", 42}}, 42},
      {{{"model", 0}, {"model_id", "x"}}, "x"},
  };
  for (const auto& c : cases) {
    Json data = parse_model_data(FakeChatModel(c.settings, "langchain_openai.chat_models.base"));
    EXPECT_EQ(data, Json({{"name", c.name}, {"path", "langchain_openai.FakeChat"}})) << c.settings.dump();
  }
  EXPECT_EQ(parse_model_data(FakeChatModel({{"model", "m"}}, "a"))["path"], "a.FakeChat");
  // When all three are absent or empty, as here with "", null and an empty array, ValueError is
  // raised.
  for (const Json& settings : {Json::object(), Json({{"model", ""}, {"model_name", nullptr}, {"model_id", Json::array()}})}) {
    try {
      parse_model_data(FakeChatModel(settings));
      FAIL();
    } catch (const core::ValueError& e) {
      EXPECT_STREQ(e.what(), "The model name is not found in the model data.");
    }
  }
}

}  // namespace
}  // namespace tazu::inference::utils

// The base of every input transformer: rewrites the message list of a
// language model call before it is validated and sent. Derive and override
// transform(); the logger carries the concrete class's name:
//   class Upper : public BaseInputTransformer {
//    public:
//     Upper() : BaseInputTransformer("Upper") {}
//     std::vector<schema::Message> transform(std::vector<schema::Message> messages) override;
//   };
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::input_transformer {

// Transformers keep no state of their own; one call uses one instance.
class BaseInputTransformer {
 public:
  virtual ~BaseInputTransformer() = default;
  BaseInputTransformer(const BaseInputTransformer&) = delete;
  BaseInputTransformer& operator=(const BaseInputTransformer&) = delete;

  const std::string& class_name() const noexcept { return class_name_; }

  // The messages that replace `messages`. Pass a copy (an lvalue) to keep your
  // own list; move it in when you no longer need it. The base body, reached
  // only by a subclass calling up to it, raises core::NotImplementedError
  // without a message.
  virtual std::vector<schema::Message> transform(std::vector<schema::Message> messages) = 0;

 protected:
  explicit BaseInputTransformer(std::string_view class_name);

  core::Logger _logger;

 private:
  std::string class_name_;
};

}  // namespace tazu::inference::input_transformer

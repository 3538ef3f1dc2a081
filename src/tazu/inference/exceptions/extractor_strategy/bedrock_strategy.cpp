/*
 * Defines the Bedrock lookup tables and the reader that finds the HTTP status of a failed AWS
 * call. The class-name and message tables live in function-local statics, and their overrides
 * return static copies made on the first call. The status table is defined directly inside its
 * override. _extract_status_code turns both sources of a status, the error's "response" attribute
 * and the HTTP reply, into one document shape and walks that shape once, so both paths share the
 * same checks.
 */
#include "tazu/inference/exceptions/extractor_strategy/bedrock_strategy.hpp"

#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

const ErrorMapping& BEDROCK_EXCEPTION_MAPPING() {
  // Keys are fully qualified class names. ReadTimeoutError and ConnectTimeoutError map to
  // APITimeoutError, and CapacityNotAvailableError maps to a rate limit. The credential, token and
  // SSO classes map to ProviderAuthError, and every other row is either ProviderInvalidArgsError
  // or ProviderInternalError.
  static const ErrorMapping table = {
      {"botocore.exceptions.AliasConflictParameterError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ApiVersionNotFoundError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.BaseEndpointResolverError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.CapacityNotAvailableError", error_class<ProviderRateLimitError>()},
      {"botocore.exceptions.ConfigNotFound", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ConfigParseError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ConnectionClosedError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.ConnectionError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.ConnectTimeoutError", error_class<APITimeoutError>()},
      {"botocore.exceptions.CredentialRetrievalError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.DataNotFoundError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.EndpointConnectionError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.EndpointProviderError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.EndpointResolutionError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.EndpointVariantError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidChecksumConfigError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidConfigError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidDefaultsMode", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidDNSNameError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidEndpointConfigurationError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidEndpointDiscoveryConfigurationError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidHostLabelError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidIMDSEndpointError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.InvalidIMDSEndpointModeError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.InvalidMaxRetryAttemptsError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidProxiesConfigError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidRegionError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidRetryConfigurationError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidRetryModeError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidS3AddressingStyleError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidS3UsEast1RegionalEndpointConfigError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.InvalidSTSRegionalEndpointsConfigError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.MetadataRetrievalError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.MissingParametersError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.MissingServiceIdError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.NoAuthTokenError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.NoCredentialsError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.NoRegionError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ParamValidationError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.PartialCredentialsError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.ProfileNotFound", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ProxyConnectionError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.RangeError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.ReadTimeoutError", error_class<APITimeoutError>()},
      {"botocore.exceptions.ResponseStreamingError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.SSLError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.SSOError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.SSOTokenLoadError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.StubAssertionError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.StubResponseError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.TokenRetrievalError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.UndefinedModelAttributeError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.UnauthorizedSSOTokenError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.UnknownCredentialError", error_class<ProviderAuthError>()},
      {"botocore.exceptions.UnknownEndpointError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownEndpointResolutionBuiltInName", error_class<ProviderInternalError>()},
      {"botocore.exceptions.UnknownFIPSEndpointError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownKeyError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownParameterError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownRegionError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownServiceError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnknownServiceStyle", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.UnStubbedResponseError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.UnsupportedServiceProtocolsError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.ValidationError", error_class<ProviderInvalidArgsError>()},
      {"botocore.exceptions.WaiterConfigError", error_class<ProviderInternalError>()},
      {"botocore.exceptions.WaiterError", error_class<ProviderInternalError>()},
  };
  return table;
}

const ErrorMapping& BEDROCK_MESSAGE_PATTERN_MAPPING() {
  static const ErrorMapping table = {
      {R"(.*(expected\s+maxLength:\s*(?P<expected>\d+),\s*actual:\s*(?P<actual>\d+)).*)",
       error_class<ContextOverflowError>()},
      {R"(.*((input|request|prompt).*(too\s+(long|large)|exceed(s|ed)?\s+)).*)", error_class<ContextOverflowError>()},
      {R"(.*(?:\bmodel(?:\s+identifier)?(?:\s+'[^']+')?\s+is\s+invalid\b|\binvalid\s+model(?:\s+identifier)?\b).*)",
       error_class<ModelNotFoundError>()},
  };
  return table;
}

const ErrorMapping& BedrockExtractionStrategy::exception_mapping() const {
  // The copy is made once on the first call, so every instance returns the same table without
  // rebuilding it.
  static const ErrorMapping copy = BEDROCK_EXCEPTION_MAPPING();
  return copy;
}

const ErrorMapping& BedrockExtractionStrategy::message_pattern_mapping() const {
  static const ErrorMapping copy = BEDROCK_MESSAGE_PATTERN_MAPPING();
  return copy;
}

const ErrorMapping& BedrockExtractionStrategy::status_code_mapping() const {
  // Only the seven codes below have rows; a status such as 408 or 502 finds none here.
  static const ErrorMapping table = {
      {400, error_class<ProviderInvalidArgsError>()}, {401, error_class<ProviderAuthError>()},
      {403, error_class<ProviderAuthError>()},        {404, error_class<ProviderInvalidArgsError>()},
      {429, error_class<ProviderRateLimitError>()},   {500, error_class<ProviderInternalError>()},
      {503, error_class<ProviderInternalError>()},
  };
  return table;
}

std::optional<int> BedrockExtractionStrategy::_extract_status_code(const std::exception_ptr& error) const {
  // Starts as an empty object. With neither an attribute nor a reply status, the walk below then
  // stops at the missing "ResponseMetadata" key and returns none.
  Json response = Json::object();
  // A "response" attribute wins outright: if it exists but lacks the metadata, the reply status is
  // not consulted and the result is none.
  if (auto attribute = detail::error_attribute(error, "response")) {
    response = std::move(*attribute);
  } else if (auto status = detail::reply_status(error)) {
    // Builds the same shape the attribute would have, so one walk serves both sources. For
    // example, reply status 429 becomes {"ResponseMetadata": {"HTTPStatusCode": 429}}.
    response = Json{{"ResponseMetadata", {{"HTTPStatusCode", *status}}}};
  }
  // An attribute that is not an object, such as a plain string, gives none.
  if (!response.is_object()) return std::nullopt;
  auto metadata = response.find("ResponseMetadata");
  if (metadata == response.end() || !metadata->is_object()) return std::nullopt;
  auto status = metadata->find("HTTPStatusCode");
  if (status == metadata->end()) return std::nullopt;
  // A value held as text, such as "429", becomes none through as_int. The integer 429 matches the
  // ProviderRateLimitError row of the status table above.
  return detail::as_int(*status);
}

}  // namespace tazu::inference::exceptions::extractor_strategy

# Optional extras. Each extra is a feature option TAZU_WITH_<EXTRA>; the default
# build turns every one on. The list is written into a generated header so that
# core::check_optional_packages can tell at run time which extras were built in.
set(TAZU_EXTRAS
  openai anthropic google xai bedrock datasaur langchain
  cohere jina voyage twelvelabs huggingface snowflake
  litellm portkey livekit pipecat gsheets)
foreach(extra IN LISTS TAZU_EXTRAS)
  string(TOUPPER "${extra}" upper)
  option(TAZU_WITH_${upper} "Build the '${extra}' optional extra" ON)
endforeach()

set(TAZU_ENABLED_EXTRAS_LIST "")
foreach(extra IN LISTS TAZU_EXTRAS)
  string(TOUPPER "${extra}" upper)
  if(TAZU_WITH_${upper})
    string(APPEND TAZU_ENABLED_EXTRAS_LIST "    \"${extra}\",\n")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/enabled_extras.hpp.in
  ${CMAKE_BINARY_DIR}/generated/tazu/core/enabled_extras.hpp @ONLY)

include(CMakePackageConfigHelpers)

install(TARGETS ${TAZU_ALL_LAYERS}
  EXPORT tazu_inferenceTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/tazu
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp")
install(DIRECTORY ${CMAKE_BINARY_DIR}/generated/tazu
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp")
install(EXPORT tazu_inferenceTargets
  NAMESPACE tazu::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tazu_inference)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/tazu_inferenceConfig.cmake.in
  ${CMAKE_BINARY_DIR}/tazu_inferenceConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tazu_inference)
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/tazu_inferenceConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/tazu_inferenceConfig.cmake
  ${CMAKE_BINARY_DIR}/tazu_inferenceConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/TazuDependencies.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tazu_inference)

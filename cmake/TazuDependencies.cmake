# Every dependency is a Debian 12 package installed by scripts/install-deps.
find_package(Threads REQUIRED)
find_package(Boost 1.81...<1.82 REQUIRED CONFIG COMPONENTS url)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBMAGIC REQUIRED IMPORTED_TARGET libmagic)
# Media codecs of the optional extras "image" (libvips) and "audio" (FFmpeg);
# the options TAZU_WITH_IMAGE and TAZU_WITH_AUDIO are declared in TazuFeatures.cmake.
if(NOT DEFINED TAZU_WITH_IMAGE OR TAZU_WITH_IMAGE)
  pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
endif()
if(NOT DEFINED TAZU_WITH_AUDIO OR TAZU_WITH_AUDIO)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
endif()

# Cross-building for 32-bit Windows with Debian's i686 mingw-w64 compilers (the posix thread
# model, so that std::thread and std::mutex exist). The image libraries come from
# build/windows/deps, which build-windows.sh fills; nothing of the build machine's own
# libraries or headers is ever found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QV_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_PREFIX}-windres)
set(CMAKE_AR ${QV_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QV_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

set(QV_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps" CACHE PATH
    "Prefix of the cross-built image libraries")

set(CMAKE_FIND_ROOT_PATH ${QV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-building for 64-bit Windows on Debian with the MinGW-w64 compilers
# (the -posix flavour: std::thread and std::mutex need its winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZERNIK7_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZERNIK7_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZERNIK7_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZERNIK7_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZERNIK7_MINGW_TRIPLE})
# Programs (moc, rcc) come from the build machine; libraries and headers only
# from the Windows side, or from prefixes added later (the Windows Qt, GoogleTest).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

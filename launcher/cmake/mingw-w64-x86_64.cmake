# Cross-build of the Windows executable with Debian's mingw-w64.
# The -posix thread model is required: the default -win32 one has no
# std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRIPLETE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRIPLETE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRIPLETE}-g++-posix)
set(CMAKE_ASM_COMPILER ${TRIPLETE}-gcc-posix)
set(CMAKE_RC_COMPILER ${TRIPLETE}-windres)

# Look for libraries and headers of the target only, programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TRIPLETE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained file: the C and C++ runtimes and winpthread go inside,
# so the shop's computer needs no DLL beyond Windows' own. -mwindows makes it
# a GUI-subsystem program (no console window when double-clicked).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -mwindows")

# Debian's Boost is header-only and the same for every target. Only its boost/
# folder is offered to the cross compiler: the rest of /usr/include belongs to
# glibc and would clash with mingw-w64's own headers.
set(BOOST_CABECERAS_WINDOWS "${CMAKE_BINARY_DIR}/boost-cabeceras")
if(NOT EXISTS "${BOOST_CABECERAS_WINDOWS}/include/boost")
  file(MAKE_DIRECTORY "${BOOST_CABECERAS_WINDOWS}/include")
  file(CREATE_LINK /usr/include/boost "${BOOST_CABECERAS_WINDOWS}/include/boost" SYMBOLIC)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${BOOST_CABECERAS_WINDOWS}")

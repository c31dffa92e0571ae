# What keeps a clean build cheap: the compiler cache (kept valid across clones and precompiled headers), a fast
# linker, precompiled headers shared by every area and every test, and unity batches where sources are many
# and small. See docs/ARCHITECTURE.md, "Building".

option(VELMORA_PCH "Precompile the toolkit and standard headers once and share them across targets" ON)
option(VELMORA_UNITY "Compile generated table code and tests in unity batches" ON)
set(VELMORA_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, ...); empty picks mold, then lld, then the default")

# The compiler cache. Paths are hashed relative to CCACHE_BASEDIR (tools/dev.sh sets it to the tree), so
# clones share hits. A precompiled header is only cacheable with the sloppiness below: the header's
# __DATE__/__TIME__ and the macros it defines are not part of the key (the .gch file itself is).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
endif()

# The linker: mold or lld link the many test executables several times faster than the default. Absent both,
# the default linker is used.
include(CheckLinkerFlag)
set(velmora_linkers ${VELMORA_LINKER})
if(NOT velmora_linkers)
  set(velmora_linkers mold lld)
endif()
foreach(linker ${velmora_linkers})
  string(MAKE_C_IDENTIFIER "${linker}" linker_id)
  check_linker_flag(CXX "-fuse-ld=${linker}" VELMORA_HAS_LINKER_${linker_id})
  if(VELMORA_HAS_LINKER_${linker_id})
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  endif()
endforeach()

# Precompiled headers: one for the libraries (position-independent code) and one for the test executables
# (position-independent executables, and GoogleTest), each compiled once and reused by every target of its kind
# (the compiler accepts a precompiled header only with the same code-generation flags). They hold toolkit,
# QCoro and standard headers only: a header of this project in them would make every target rebuild when it
# changes.
set(VELMORA_PCH_HEADERS
  <algorithm> <chrono> <cmath> <exception> <functional> <memory> <optional> <stdexcept> <utility> <variant>
  <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QVariant> <QVariantList> <QVariantMap>
  <QtQml/qqmlregistration.h> <QQmlEngine>
  <QCoro/QCoroTask>)

if(VELMORA_PCH)
  set(pch_dir ${PROJECT_BINARY_DIR}/pch)
  file(WRITE ${pch_dir}/empty.cpp.in "// The target that compiles a shared precompiled header.\n")
  configure_file(${pch_dir}/empty.cpp.in ${pch_dir}/empty.cpp COPYONLY)
  add_library(velmora_pch_lib STATIC ${pch_dir}/empty.cpp)
  target_link_libraries(velmora_pch_lib PRIVATE Qt6::Core Qt6::Qml QCoro6::Core)
  target_precompile_headers(velmora_pch_lib PRIVATE ${VELMORA_PCH_HEADERS})
endif()

# velmora_use_pch(<target> LIB|TEST): <target> reuses the shared precompiled header of its kind.
function(velmora_use_pch target kind)
  if(NOT VELMORA_PCH)
    return()
  endif()
  if(kind STREQUAL "TEST")
    target_precompile_headers(${target} REUSE_FROM velmora_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM velmora_pch_lib)
  endif()
endfunction()

# velmora_unity(<target> [BATCH <n>]): <target>'s sources compile in unity batches of n (default 8). A batch
# never leaves its target, so touching one area's header rebuilds only batches of the targets that use it.
function(velmora_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT VELMORA_UNITY)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH 8)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
endfunction()

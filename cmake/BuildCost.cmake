# What keeps a clean build cheap: the compiler cache (kept valid across clones and precompiled headers), a fast
# linker, precompiled headers shared by every area and every test, and unity batches where sources are many
# and small. See docs/ARCHITECTURE.md, "Building".

option(VELMORA_PCH "Precompile the toolkit and standard headers once and share them across targets" ON)
option(VELMORA_UNITY "Compile generated table code, QML cache code, areas and tests in unity batches" ON)
set(VELMORA_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, ...); empty picks mold, then lld, then the default")

# Thin archives: an area's static library lists its objects instead of copying them. The linker reads the same
# objects either way; the copies were as large as the objects themselves (3 GB in a sanitizer build).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# The compiler cache. Paths are hashed relative to CCACHE_BASEDIR (tools/dev.sh sets it to the tree), so
# clones share hits. A precompiled header is only cacheable with the sloppiness below: the header's
# __DATE__/__TIME__ and the macros it defines are not part of the key (the .gch file itself is).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
endif()

# Split debug information (VELMORA_SPLIT_DWARF, on): the compiler writes each object's debug information into a
# .dwo file beside it, and the object keeps only line tables and a reference. Links then copy a fraction of
# what they did: every test program linked the full debug information of each area it uses (half a gigabyte
# each). Debuggers read the .dwo files from the build folder, so nothing is lost there.
option(VELMORA_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)
if(VELMORA_QUICK_BUILD AND NOT VELMORA_SANITIZE)
  set(VELMORA_SPLIT_DWARF OFF) # no debug information to split
endif()
if(VELMORA_SPLIT_DWARF)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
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
    # With split debug information the compiler also writes a name index of every object's debug information
    # (.debug_gnu_pubnames and .debug_gnu_pubtypes; GCC forces them with -gsplit-dwarf), and a program linked
    # from many objects carried about 100 MB of them, half its size. Given --gdb-index, mold and lld turn them
    # into one deduplicated index section and drop the rest; line tables and the .dwo references stay, and the
    # debugger opens such a program in seconds instead of reading every .dwo file first.
    if(VELMORA_SPLIT_DWARF)
      set(CMAKE_REQUIRED_FLAGS -fuse-ld=${linker})
      check_linker_flag(CXX "-Wl,--gdb-index" VELMORA_HAS_GDB_INDEX_${linker_id})
      unset(CMAKE_REQUIRED_FLAGS)
      if(VELMORA_HAS_GDB_INDEX_${linker_id})
        add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--gdb-index>)
      endif()
    endif()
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

# The QML compiler declares each generated function's local variables in hash order, which changes from run to
# run: the same QML file gave different C++ in every build folder, and its batch missed the compiler cache in
# each fresh clone. QML modules run it through cmake/stable_qmlcachegen.sh.in, which puts those declarations in
# one fixed order and changes nothing else.
if(TARGET Qt6::qmlsc)
  get_target_property(VELMORA_QMLCACHEGEN Qt6::qmlsc LOCATION)
else()
  get_target_property(VELMORA_QMLCACHEGEN Qt6::qmlcachegen LOCATION)
endif()
set(VELMORA_STABLE_QMLCACHEGEN ${PROJECT_BINARY_DIR}/tools/stable_qmlcachegen.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/stable_qmlcachegen.sh.in ${VELMORA_STABLE_QMLCACHEGEN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# velmora_stable_qmlcachegen(<target>): <target>'s QML module compiles its QML files through that wrapper. Call it
# before qt_add_qml_module(), which reads the property.
function(velmora_stable_qmlcachegen target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${VELMORA_STABLE_QMLCACHEGEN})
endfunction()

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

# velmora_batchable(<out> <sources>...): the absolute paths of those <sources> that can join a batch: written
# (not generated) .cpp files without options of their own and without a moc of their own (Q_OBJECT or Q_GADGET
# in the file, or an included .moc), whose generated code is compiled for that one file.
function(velmora_batchable out)
  set(batched "")
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(generated ${source} GENERATED)
    if(generated)
      continue()
    endif()
    # A file with options of its own (the catalogue's tables at -O0, a file built as another standard) would
    # lose them in a batch.
    set(own "")
    foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS
                     SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(own ${value})
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    file(STRINGS ${source} moc_lines REGEX "Q_OBJECT|Q_GADGET|\\.moc\"")
    if(NOT moc_lines)
      list(APPEND batched ${source})
    endif()
  endforeach()
  set(${out} ${batched} PARENT_SCOPE)
endfunction()

# velmora_lean_debug(<target>...): line tables only (-g1): enough for stack traces, failure lines and the
# sanitizers' reports, at a fraction of the compile time, link time and disk of full debug information. For
# benchmark programs and the toolkit's generated QML cache code; the application's own code keeps full debug
# information.
function(velmora_lean_debug)
  if(VELMORA_QUICK_BUILD AND NOT VELMORA_SANITIZE)
    return() # no debug information at all
  endif()
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endforeach()
endfunction()

# velmora_test_code(<target>...): test programs are compiled for debugging (-Og) with line tables (-g1). Their
# own code is run, never measured, and the code under test comes optimised from the areas' libraries; the
# optimiser's full work on GoogleTest bodies was the largest single cost of a clean build. A target that reuses
# the tests' precompiled header must be compiled with the same flags as the header.
function(velmora_test_code)
  foreach(target ${ARGN})
    velmora_lean_debug(${target})
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endforeach()
endfunction()

# velmora_no_autogen(<target>...): the object libraries the toolkit makes beside a QML module or a resource
# (<target>_resources_<n>, <target>_qmlcache) hold generated code with nothing to moc; without this each costs
# an autogen run and the compile of an empty file.
function(velmora_no_autogen)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
  endforeach()
endfunction()

# velmora_batch_sources(<target> <name> <size> <sources>...): <sources> of <target> compile in batches of <size>
# files, each batch a file <target>_<name>_<n>.cpp in the current build folder that includes its sources by a
# path relative to itself; the sources themselves are no longer compiled alone. CMake's own unity build includes
# by absolute path, which reaches the preprocessed code and defeats the compiler cache across clones. A batch
# never leaves its target. A written source leaves the target's sources (another target of the folder may still
# compile it); a generated one stays, marked as a header, so that the rule that makes it stays attached.
function(velmora_batch_sources target name size)
  set(sources ${ARGN})
  get_target_property(target_sources ${target} SOURCES)
  set(kept "")
  foreach(source ${target_sources})
    get_filename_component(absolute ${source} ABSOLUTE)
    get_source_file_property(generated ${absolute} GENERATED)
    if(NOT absolute IN_LIST sources OR generated)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  list(LENGTH sources count)
  set(index 0)
  set(batch_sources "")
  set(batch_content "")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_BINARY_DIR} ${source})
    string(APPEND batch_content "#include \"${relative}\"\n")
    list(APPEND batch_sources ${source})
    math(EXPR index "${index} + 1")
    math(EXPR rest "${index} % ${size}")
    if(rest EQUAL 0 OR index EQUAL count)
      math(EXPR batch "(${index} - 1) / ${size}")
      set(batch_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${batch_file}
        CONTENT "// Generated by velmora_batch_sources() (cmake/BuildCost.cmake). Do not edit.\n${batch_content}")
      foreach(source ${batch_sources})
        get_source_file_property(generated ${source} GENERATED)
        if(generated)
          set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
        endif()
      endforeach()
      set_source_files_properties(${batch_file} PROPERTIES OBJECT_DEPENDS "${batch_sources}")
      target_sources(${target} PRIVATE ${batch_file})
      set(batch_sources "")
      set(batch_content "")
    endif()
  endforeach()
endfunction()

# velmora_qml_cache_unity(<area>): the QML cache code the toolkit generates for <area>'s QML files (one source a
# file, each in a namespace of its own) compiles in batches of VELMORA_QML_UNITY_BATCH files. Each such file alone
# cost about 4 s of CPU, most of it loading the shared precompiled header and the toolkit headers it needs; a
# batch pays that once. Only those files are batched: the area's own sources, its moc and its type registration
# compile one by one as before, so touching a QML file or an area's header rebuilds only that area's batches.
set(VELMORA_QML_UNITY_BATCH 40 CACHE STRING "QML cache files per batch")
function(velmora_qml_cache_unity target)
  if(NOT VELMORA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.*_(qml|js|mjs)\\.cpp$")
  if(sources)
    velmora_batch_sources(${target} qmlcache ${VELMORA_QML_UNITY_BATCH} ${sources})
  endif()
endfunction()

# velmora_area_unity(<area> [BATCH <n>] SOURCES <sources>...): an area's written sources compile in batches of
# n (default VELMORA_AREA_UNITY_BATCH), in the order the area lists them. The batches are
# velmora_batch_sources()'s, not CMake's own unity build, whose batch files include by absolute path and so miss
# the compiler cache in every other clone. Alone, a source cost about 7 s of CPU, half of it
# loading the shared precompiled header; a batch pays that once. A batch holds only files of its area, so
# touching an area's header rebuilds batches of that area and of the areas that include it, no others. Files
# with their own moc compile alone, and so do those the area lists under ALONE. A file-local name (anonymous
# namespace, static function) that another file of the same batch also defines fails to compile: give it a
# name of its own file's, or list the file under ALONE.
set(VELMORA_AREA_UNITY_BATCH 8 CACHE STRING "Area source files per batch")
function(velmora_area_unity target)
  cmake_parse_arguments(U "" "BATCH" "SOURCES" ${ARGN})
  if(NOT VELMORA_UNITY)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${VELMORA_AREA_UNITY_BATCH})
  endif()
  velmora_batchable(batched ${U_SOURCES})
  list(LENGTH batched count)
  if(count GREATER 1)
    velmora_batch_sources(${target} unity ${U_BATCH} ${batched})
    # A type with a field of a file-local type (a coroutine frame, a lambda) is no longer in the main file once
    # included into a batch, and GCC warns about its linkage; within one batch that is as it was.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# velmora_test_unity(<test> <sources>...): the GoogleTest files of one test program compile in batches of
# VELMORA_TEST_UNITY_BATCH: a test file's cost is mostly parsing and instantiating the headers of the areas it
# tests and GoogleTest's templates, which the files of one program share. Files with their own moc (Q_OBJECT in
# a .cpp) compile alone. A batch holds only files of its program, which links every area they include.
set(VELMORA_TEST_UNITY_BATCH 8 CACHE STRING "Test files per batch")
function(velmora_test_unity target)
  # The same batching as an area's own sources, at the tests' batch size (the linkage warning it turns off is
  # a fixture's base in an anonymous namespace here).
  velmora_area_unity(${target} BATCH ${VELMORA_TEST_UNITY_BATCH} SOURCES ${ARGN})
endfunction()

# velmora_drop_idle_automoc(): AUTOMOC off for every target of the project in which moc would find nothing to
# do: no source of the target, no header it lists and no header beside one of its sources with the same name
# holds a macro moc reads or includes moc output (the files AUTOMOC itself looks at). Test programs whose files
# all sit in batches, the precompiled headers' targets and areas without a QObject class had a moc run and an
# empty file compiled with the precompiled header each (about a second of CPU apiece, a hundred such targets).
# QML modules keep it: their type registration reads what moc writes. Called once, after every target is
# declared.
function(velmora_drop_idle_automoc)
  set(directories ${PROJECT_SOURCE_DIR})
  set(dropped 0)
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      velmora_moc_idle(${target} idle)
      if(idle)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        math(EXPR dropped "${dropped} + 1")
      endif()
    endforeach()
  endwhile()
  message(STATUS "Targets without anything to moc: ${dropped}")
endfunction()

# velmora_moc_idle(<target> <out>): <out> is true when AUTOMOC is on for <target> and would find nothing to do.
# Anything it cannot read at configure time (a generated source, a generator expression) counts as work.
function(velmora_moc_idle target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(uri ${target} QT_QML_MODULE_URI)
  if(NOT automoc OR uri)
    return()
  endif()
  get_target_property(macros ${target} AUTOMOC_MACRO_NAMES)
  if(NOT macros)
    set(macros "")
  endif()
  list(APPEND macros Q_OBJECT Q_GADGET Q_GADGET_EXPORT Q_NAMESPACE Q_NAMESPACE_EXPORT Q_PLUGIN_METADATA QML_ELEMENT)
  list(JOIN macros "|" pattern)
  string(APPEND pattern "|moc_|\\.moc")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(NOT sources)
    set(sources "")
  endif()
  foreach(source ${sources})
    if(source MATCHES "\\$<")
      return()
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(skipped ${source} DIRECTORY ${source_dir} SKIP_AUTOMOC)
    get_source_file_property(skipped_all ${source} DIRECTORY ${source_dir} SKIP_AUTOGEN)
    if(skipped OR skipped_all)
      continue()
    endif()
    get_source_file_property(generated ${source} DIRECTORY ${source_dir} GENERATED)
    if(generated OR NOT EXISTS ${source})
      return()
    endif()
    set(files ${source})
    if(source MATCHES "\\.(c|cc|cpp|cxx|c\\+\\+|C|mm)$")
      get_filename_component(stem ${source} NAME_WLE)
      get_filename_component(folder ${source} DIRECTORY)
      foreach(header ${stem}.h ${stem}.hh ${stem}.h++ ${stem}.hm ${stem}.hpp ${stem}.hxx ${stem}.in ${stem}.txx
                     ${stem}_p.h)
        list(APPEND files ${folder}/${header})
      endforeach()
    endif()
    foreach(file ${files})
      if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
        file(STRINGS ${file} hits REGEX "${pattern}" LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Helpers shared by every area of the application and by the tests.

# velmora_area(<name> SOURCES ... [QML_URI <uri> QML_FILES ... [RESOURCES ...]] [DEPENDS <targets>...]
#              [LIBS <libs>...])
# One area of the application: a static library (position-independent) linked into the application library.
# Include paths are relative to app/. Nothing may rely on a static initialiser to register itself (the linker
# drops objects nobody references): an area with a QML module has its registration function called by the
# code that sets up the QML engine (the root view in app/app calls each area's registration).
function(velmora_area name)
  cmake_parse_arguments(A "" "QML_URI" "SOURCES;QML_FILES;RESOURCES;DEPENDS;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/app ${PROJECT_BINARY_DIR}/app)
  target_link_libraries(${name} PUBLIC Qt6::Core QCoro6::Core ${A_DEPENDS} ${A_LIBS})
  if(A_QML_URI)
    string(REPLACE "." "/" uri_path ${A_QML_URI})
    qt_add_qml_module(${name}
      URI ${A_QML_URI}
      VERSION 1.0
      OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${uri_path}
      NO_PLUGIN
      RESOURCE_PREFIX /qt/qml
      QML_FILES ${A_QML_FILES}
      RESOURCES ${A_RESOURCES})
    target_link_libraries(${name} PUBLIC Qt6::Qml Qt6::Quick)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_AREAS ${name})
endfunction()

function(velmora_link_areas target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# velmora_test(<name> SOURCES ... [AREAS <area targets>...] [LIBS ...] [QT_TEST] [LABELS ...])
# One test executable for an area (group many cases in it; links stay few). GoogleTest unless QT_TEST.
function(velmora_test name)
  cmake_parse_arguments(T "QT_TEST" "" "SOURCES;AREAS;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/app)
  velmora_link_areas(${name} ${T_AREAS})
  target_link_libraries(${name} PRIVATE velmora_test_support ${T_LIBS})
  if(T_QT_TEST)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE velmora_gtest_main GTest::gtest GTest::gmock)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;VELMORA_TEST=1"
    TIMEOUT 600
    LABELS "${T_LABELS}")
endfunction()

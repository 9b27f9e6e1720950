# One static library per source folder. Sources are the folder's .cpp files and those of its
# internal/ sub-folder; the source folder is on the include path, so code includes the platform's
# headers as "platform/engine/SceneObject.h" and the app's as "core/Singleton.h": an app folder
# and a platform folder of one name (input, cloud) can never be mistaken for each other. Headers under internal/ are the library's
# own: only its sources (and its white-box tests) include them, never a header outside internal/,
# so what they include (a third-party library's types) stays out of the library's users.
# The library remembers its folder, for the layout check (QuillmereLayout.cmake).
function(quillmere_module name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quillmere_module(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp
        ${CMAKE_SOURCE_DIR}/${dir}/internal/*.cpp)
    # Every library under src/ includes from src/; others (the apps) from their own parent.
    if(dir MATCHES "^src/")
        set(parent src)
    else()
        cmake_path(GET dir PARENT_PATH parent)
    endif()
    if(NOT sources)
        # A folder of headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/${parent})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    else()
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/${parent})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
    set_target_properties(${name} PROPERTIES QUILLMERE_FOLDER ${CMAKE_SOURCE_DIR}/${dir})
endfunction()

# One GoogleTest binary per test folder; every test case runs in its own process through CTest,
# and each binary also passes whole in one process: its main (tests/support/main/TestMain.cpp) puts
# the process's facts back after every test.
function(quillmere_test name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    # A test binary's files compile six to a unit: each file alone spends most of its time on the
    # same GoogleTest, JSON and standard templates, which one unit then makes once for six
    # (measured: two test binaries in 119 against 359 CPU-seconds). Each file's helpers therefore
    # live in a namespace of its own, or an anonymous one no other file of the binary repeats.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_main test_support GTest::gmock GTest::gtest)
    set(properties TIMEOUT 120)
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# One static library per source folder. Sources are the folder's .cpp files; the folder's parent
# is on the include path, so code includes "engine/SceneObject.h", "core/Singleton.h" and so on.
# ONLY names the folder's files that make up the library, EXCLUDE the ones that do not: for a
# folder whose lower layer others build on while its upper layer builds on them.
function(quillmere_module name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;ONLY;EXCLUDE" ${ARGN})
    if(ARG_ONLY)
        list(TRANSFORM ARG_ONLY PREPEND ${CMAKE_SOURCE_DIR}/${dir}/ OUTPUT_VARIABLE sources)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        foreach(excluded IN LISTS ARG_EXCLUDE)
            list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${excluded})
        endforeach()
    endif()
    cmake_path(GET dir PARENT_PATH parent)
    if(NOT sources)
        # A folder of headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/${parent})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/${parent})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# One GoogleTest binary per test folder; every test case runs in its own process through CTest,
# and each binary also passes whole in one process: its main (tests/support/TestMain.cpp) puts
# the process's facts back after every test.
function(quillmere_test name dir)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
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

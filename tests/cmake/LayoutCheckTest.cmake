# The layout check run on small projects of two or three modules, each configured for real:
#   cmake -DWORK_DIR=<scratch folder> -P LayoutCheckTest.cmake
# A case names the lines its project adds to the modules a, b and c, and either the problem the
# check must report or nothing, for a project the check must let through.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tests)
cmake_path(GET tests PARENT_PATH checkout)

# Every case: src/a, src/b and src/c hold a module each; a.cpp, b.cpp and c.cpp include what the
# case says. The module declarations and any extra lines come from the case.
set(case_names)
function(layout_case name)
    cmake_parse_arguments(PARSE_ARGV 1 CASE "" "EXPECT" "DECLARE;A_INCLUDES;B_INCLUDES;C_INCLUDES")
    foreach(part EXPECT DECLARE A_INCLUDES B_INCLUDES C_INCLUDES)
        set(CASE_${name}_${part} "${CASE_${part}}" PARENT_SCOPE)
    endforeach()
    set(case_names ${case_names} ${name} PARENT_SCOPE)
endfunction()

layout_case(clean
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b DEPS a)"
        "quillmere_module(c src/c DEPS b)"
    B_INCLUDES a/a.h C_INCLUDES a/a.h b/b.h)
layout_case(private_dependency_is_a_link
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b PRIVATE_DEPS a)"
    B_INCLUDES a/a.h)
layout_case(source_from_another_folder
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b)"
        "target_sources(b PRIVATE \${CMAKE_SOURCE_DIR}/src/a/extra.cpp)"
    EXPECT "b compiles src/a/extra.cpp, which is outside its folder src/b/")
layout_case(test_program_with_a_source_from_another_folder
    DECLARE "quillmere_module(a src/a)"
        "add_executable(a_tests \${CMAKE_SOURCE_DIR}/src/b/b.cpp \${CMAKE_SOURCE_DIR}/src/a/extra.cpp)"
    EXPECT "a_tests compiles src/a/extra.cpp, which is outside its folder src/b/")
layout_case(two_libraries_in_one_folder
    DECLARE "quillmere_module(a src/a)"
        "add_library(a_more STATIC \${CMAKE_SOURCE_DIR}/src/a/extra.cpp)"
    EXPECT "a and a_more are both built from src/a/")
layout_case(link_cycle
    DECLARE "quillmere_module(a src/a DEPS c)" "quillmere_module(b src/b DEPS a)"
        "quillmere_module(c src/c DEPS b)"
    EXPECT "the libraries link in a cycle: (a -> c -> b -> a|b -> a -> c -> b|c -> b -> a -> c)")
layout_case(link_cycle_through_a_private_dependency
    DECLARE "quillmere_module(a src/a PRIVATE_DEPS b)" "quillmere_module(b src/b DEPS a)"
    EXPECT "the libraries link in a cycle: (a -> b -> a|b -> a -> b)")
layout_case(header_of_a_library_not_linked
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b)"
    B_INCLUDES a/a.h
    EXPECT "b includes a/a.h of a \\(in src/b/b.cpp\\) but does not link it")
layout_case(internal_header_of_a_library_not_linked
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b)"
    B_INCLUDES a/internal/hidden.h
    EXPECT "b includes a/internal/hidden.h of a \\(in src/b/b.cpp\\) but does not link it")
layout_case(header_of_a_library_reached_only_by_its_user
    DECLARE "quillmere_module(a src/a)" "quillmere_module(b src/b DEPS a)"
        "quillmere_module(c src/c)"
    C_INCLUDES b/b.h
    EXPECT "c includes b/b.h of b \\(in src/c/c.cpp\\) but does not link it")

set(failures)
foreach(name IN LISTS case_names)
    set(project ${WORK_DIR}/${name})
    file(REMOVE_RECURSE ${project})
    foreach(module a b c)
        string(TOUPPER ${module} upper)
        set(text "")
        foreach(header IN LISTS CASE_${name}_${upper}_INCLUDES)
            string(APPEND text "#include \"${header}\"\n")
        endforeach()
        file(WRITE ${project}/src/${module}/${module}.h "#pragma once\n")
        file(WRITE ${project}/src/${module}/${module}.cpp "${text}int ${module}() { return 0; }\n")
    endforeach()
    file(WRITE ${project}/src/a/extra.cpp "int extra() { return 0; }\n")
    # Module a's own internals: every case builds them with it, as part of its folder.
    file(WRITE ${project}/src/a/internal/hidden.h "#pragma once\n")
    file(WRITE ${project}/src/a/internal/hidden.cpp
        "#include \"a/internal/hidden.h\"\nint hidden() { return 0; }\n")
    list(JOIN CASE_${name}_DECLARE "\n" declarations)
    file(WRITE ${project}/CMakeLists.txt
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(LayoutCase LANGUAGES CXX)\n"
        "include(${checkout}/cmake/QuillmereModule.cmake)\n"
        "include(${checkout}/cmake/QuillmereLayout.cmake)\n"
        "${declarations}\n"
        "quillmere_check_layout()\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
    set(expected "${CASE_${name}_EXPECT}")
    if(expected)
        if(result EQUAL 0)
            list(APPEND failures "${name}: configured, but the check should have reported '${expected}'")
        elseif(NOT flat MATCHES "The layout check failed: .*${expected}")
            list(APPEND failures "${name}: expected '${expected}', got:\n${output}")
        elseif(NOT expected MATCHES "cycle" AND flat MATCHES "cycle")
            list(APPEND failures "${name}: reported a cycle that is not there:\n${output}")
        endif()
    elseif(NOT result EQUAL 0)
        list(APPEND failures "${name}: the check refused a sound layout:\n${output}")
    endif()
    file(REMOVE_RECURSE ${project})
endforeach()

if(failures)
    list(JOIN failures "\n" shown)
    message(FATAL_ERROR "${shown}")
endif()

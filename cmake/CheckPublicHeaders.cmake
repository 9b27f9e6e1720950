# Compiles each public header of one platform library on its own, with the source folder as the
# only include path, and fails when a header does not compile alone or reaches a header that is
# neither the platform's own public one nor part of the C++ standard library. A third-party type
# (curl, GL, EGL, SDL, Bullet, OpenSSL, nlohmann, pugixml, FreeType) belongs in the library's
# sources or its internal/ headers, which only those sources include.
#
#   cmake -DCOMPILER=c++ -DSTANDARD=20 -DINCLUDE_ROOT=<src> -DLIBRARY=<platform/folder>
#         [-DOWN_ROOT=<src/platform>] -DWORK_DIR=<scratch folder> -P CheckPublicHeaders.cmake
#
# OWN_ROOT (by default the include root) is where the headers that count as the platform's own
# lie.
cmake_minimum_required(VERSION 3.25)

foreach(variable COMPILER STANDARD INCLUDE_ROOT LIBRARY WORK_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "CheckPublicHeaders needs -D${variable}=...")
    endif()
endforeach()
file(REAL_PATH ${INCLUDE_ROOT} include_root)
if(DEFINED OWN_ROOT)
    file(REAL_PATH ${OWN_ROOT} own_root)
else()
    set(own_root ${include_root})
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

# The files a make-style dependency list names, as real paths (the first entry is the target).
function(read_dependencies deps_file out)
    file(READ ${deps_file} text)
    string(REPLACE "\\\n" " " text "${text}")
    string(REGEX REPLACE "^[^:]*:" "" text "${text}")
    string(REGEX REPLACE "[ \t\r\n]+" ";" text "${text}")
    set(paths)
    foreach(path IN LISTS text)
        if(path)
            file(REAL_PATH ${path} real)
            list(APPEND paths ${real})
        endif()
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

function(compile source deps_file out_result out_output)
    execute_process(
        COMMAND ${COMPILER} -std=c++${STANDARD} -fsyntax-only -x c++ -I ${include_root}
            -MD -MF ${deps_file} ${source}
        WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_result} ${result} PARENT_SCOPE)
    set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

# What the standard library is made of here: every header a unit including all of it reaches,
# plus the C++ ABI and POSIX headers that public headers name.
set(standard_headers
    algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
    climits cmath compare complex concepts condition_variable coroutine csignal cstddef cstdint
    cstdio cstdlib cstring ctime cwchar deque exception filesystem forward_list fstream
    functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
    list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
    ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
    stack stdexcept stop_token streambuf string string_view system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
    cxxabi.h sys/types.h)
set(probe ${WORK_DIR}/standard-library.cpp)
set(probe_text "")
foreach(header IN LISTS standard_headers)
    string(APPEND probe_text "#include <${header}>\n")
endforeach()
file(WRITE ${probe} "${probe_text}")
compile(${probe} ${WORK_DIR}/standard-library.d result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The standard library probe does not compile:\n${output}")
endif()
read_dependencies(${WORK_DIR}/standard-library.d standard_files)
# Looked up as text: a search in one string is much faster than in a long list.
string(JOIN "|" standard_text "" ${standard_files} "")

file(GLOB headers ${include_root}/${LIBRARY}/*.h)
if(NOT headers)
    message(FATAL_ERROR "No public headers in ${include_root}/${LIBRARY}")
endif()
set(failures "")
foreach(header IN LISTS headers)
    file(RELATIVE_PATH name ${include_root} ${header})
    string(MAKE_C_IDENTIFIER ${name} stem)
    compile(${header} ${WORK_DIR}/${stem}.d result output)
    if(NOT result EQUAL 0)
        string(APPEND failures "${name} does not compile on its own:\n${output}\n")
        continue()
    endif()
    read_dependencies(${WORK_DIR}/${stem}.d reached)
    # The first foreign file is the one the header (or a header of ours it includes) names; the
    # rest come through it.
    foreach(path IN LISTS reached)
        cmake_path(IS_PREFIX own_root ${path} NORMALIZE ours)
        if(ours)
            if(path MATCHES "/internal/")
                string(APPEND failures "${name} reaches the internal header ${path}\n")
                break()
            endif()
        else()
            string(FIND "${standard_text}" "|${path}|" found)
            if(found EQUAL -1)
                string(APPEND failures "${name} reaches ${path}, which is no standard header\n")
                break()
            endif()
        endif()
    endforeach()
endforeach()
if(failures)
    # Unwrapped, so that each line names its header whole.
    message(NOTICE "${failures}")
    message(FATAL_ERROR "Public headers of ${LIBRARY} reach what is not theirs (above).")
endif()
list(LENGTH headers count)
message(STATUS "${count} public headers of ${LIBRARY} stand on the standard library alone")

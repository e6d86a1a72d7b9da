# Helpers shared by every folder's CMakeLists.txt.

# mirvo_add_library(<target> SOURCES <files...> [PUBLIC_LIBS <libs...>] [PRIVATE_LIBS <libs...>])
# A static library whose headers are included as "<folder>/<file>.h" from the source root.
function(mirvo_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# mirvo_add_test(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>])
# One Qt Test executable registered with CTest under <name>, which starts with its folder
# (platform_db_params, import_engine_filter), so that `ctest -R '^folder'` runs one area.
function(mirvo_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test mirvo_test_support ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIRVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        TIMEOUT 600)
endfunction()

# mirvo_add_bench(<topic> SOURCES <files...> [LIBS <libs...>])
# A Google Benchmark executable bench_<topic>; benchmarks are not run as tests.
function(mirvo_add_bench topic)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${topic} ${ARG_SOURCES})
    target_link_libraries(bench_${topic} PRIVATE benchmark::benchmark ${ARG_LIBS})
    target_compile_definitions(bench_${topic} PRIVATE
        MIRVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# mirvo_add_program(<target> SOURCES <files...> [LIBS <libs...>])
# A GUI program in <build>/bin, beside the read-only files of data/ that it finds next to
# itself (sql/, Filters/, Requetes/, Langs/, ...), linked there from the source tree.
function(mirvo_add_program target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MIRVO_PROGRAM_DIR})
endfunction()

# Links every entry of data/ into the programs' folder, so that a built program finds its
# files as an installed one does.
function(mirvo_link_program_data)
    file(MAKE_DIRECTORY ${MIRVO_PROGRAM_DIR})
    file(GLOB entries RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/*)
    foreach(entry IN LISTS entries)
        if(NOT EXISTS ${MIRVO_PROGRAM_DIR}/${entry})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/data/${entry} ${MIRVO_PROGRAM_DIR}/${entry}
                 SYMBOLIC)
        endif()
    endforeach()
endfunction()

# mirvo_warnings_as_errors(<dir>)
# -Werror for every library and executable that the project builds under <dir> and its
# subfolders: the project's own targets only, whichever helper (or plain add_library) made
# them; imported libraries and third-party headers are not concerned.
function(mirvo_warnings_as_errors dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        mirvo_warnings_as_errors(${subdir})
    endforeach()
endfunction()

# Tests of the database preparation and of the data-module services it fills.
add_library(core_preparation_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/preparationtestdb.cpp ${CMAKE_CURRENT_LIST_DIR}/preparationtestdb.h)
target_link_libraries(core_preparation_test_support PUBLIC core_test_support)

mirvo_add_test(core_dbpreparation SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dbpreparation.cpp
    LIBS core_preparation_test_support PkgConfig::LIBZIP)
target_compile_definitions(core_dbpreparation PRIVATE
    MIRVO_BLANK_ARCHIVE="${MIRVO_PROGRAM_DIR}/mirvodemo.zip")
add_dependencies(core_dbpreparation mirvo_blank_database)

mirvo_add_test(core_codetable SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_codetable.cpp
    LIBS core_preparation_test_support)
mirvo_add_test(core_translations SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_translations.cpp
    LIBS core_preparation_test_support)
mirvo_add_test(core_filterlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_filterlist.cpp LIBS mirvo_core)
mirvo_add_test(core_versions SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_versions.cpp LIBS mirvo_core)

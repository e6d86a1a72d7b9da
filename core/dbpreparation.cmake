# The database preparation at start-up and the data-module services it fills: blank-database
# restore, lookup tables, translations, filter list, code table, versions and external programs.
target_sources(mirvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/blankdatabase.cpp ${CMAKE_CURRENT_LIST_DIR}/blankdatabase.h
    ${CMAKE_CURRENT_LIST_DIR}/codetable.cpp ${CMAKE_CURRENT_LIST_DIR}/codetable.h
    ${CMAKE_CURRENT_LIST_DIR}/dbpreparation.cpp ${CMAKE_CURRENT_LIST_DIR}/dbpreparation.h
    ${CMAKE_CURRENT_LIST_DIR}/execandwait.cpp ${CMAKE_CURRENT_LIST_DIR}/execandwait.h
    ${CMAKE_CURRENT_LIST_DIR}/filterlist.cpp ${CMAKE_CURRENT_LIST_DIR}/filterlist.h
    ${CMAKE_CURRENT_LIST_DIR}/globaltables.cpp ${CMAKE_CURRENT_LIST_DIR}/globaltables.h
    ${CMAKE_CURRENT_LIST_DIR}/translations.cpp ${CMAKE_CURRENT_LIST_DIR}/translations.h
    ${CMAKE_CURRENT_LIST_DIR}/versiontext.cpp ${CMAKE_CURRENT_LIST_DIR}/versiontext.h
)
target_link_libraries(mirvo_core PRIVATE mirvo_shared mirvo_workbook PkgConfig::PUGIXML)

# The blank-database archive beside the program, made from the scripts of data/sql whenever
# one of them changes.
set(MIRVO_BLANK_ARCHIVE ${MIRVO_PROGRAM_DIR}/mirvodemo.zip)
set(mirvo_blank_folder ${CMAKE_CURRENT_BINARY_DIR}/blankdatabase)
set(mirvo_blank_scripts)
foreach(script qorvCommonFunctions.sql sql-functions.sql upgradedb-mirvo.sql
               upgradedb-annuaire.sql sql-functions2.sql qorvaudittrail.sql)
    list(APPEND mirvo_blank_scripts ${PROJECT_SOURCE_DIR}/data/sql/${script})
endforeach()
add_custom_command(
    OUTPUT ${MIRVO_BLANK_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -DSQL_DIR=${PROJECT_SOURCE_DIR}/data/sql
            -DOUTPUT=${mirvo_blank_folder}/backup.sql -P ${CMAKE_CURRENT_LIST_DIR}/blankdump.cmake
    COMMAND ${CMAKE_COMMAND} -E rm -f ${MIRVO_BLANK_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E chdir ${mirvo_blank_folder}
            ${CMAKE_COMMAND} -E tar cf ${MIRVO_BLANK_ARCHIVE} --format=zip backup.sql
    DEPENDS ${mirvo_blank_scripts} ${CMAKE_CURRENT_LIST_DIR}/blankdump.cmake
    COMMENT "Blank-database archive mirvodemo.zip"
    VERBATIM)
add_custom_target(mirvo_blank_database ALL DEPENDS ${MIRVO_BLANK_ARCHIVE})

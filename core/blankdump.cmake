# Writes the dump of a blank database for the blank-database archive: the program's own
# scripts in the order and with the calls of the start-up preparation, so that running it
# statement by statement on an empty schema makes the schema the program expects, in the
# session's schema, whatever the scripts become.
#   cmake -DSQL_DIR=<data/sql> -DOUTPUT=<backup.sql> -P blankdump.cmake
if(NOT SQL_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DSQL_DIR=... -DOUTPUT=... -P blankdump.cmake")
endif()

set(parts
    "qorvCommonFunctions.sql"
    "sql-functions.sql"
    "upgradedb-mirvo.sql"
    "upgradedb"
    "upgradedb-annuaire.sql"
    "upgradedb_annuaire"
    "sql-functions2.sql"
    "qorvaudittrail.sql"
    "addaudittrailsupport"
)

set(text "-- Blank database: the schema, functions and first rows of the product, in the\n")
string(APPEND text "-- schema named by the session setting myvars.schema.\n\n")
foreach(part IN LISTS parts)
    if(NOT part MATCHES "\\.sql$")
        # A server function the start-up calls after loading the scripts before it.
        string(APPEND text "SELECT ${part}()" ";" "\n\n")
    else()
        file(READ "${SQL_DIR}/${part}" content)
        string(APPEND text "-- ${part}\n${content}\n")
    endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

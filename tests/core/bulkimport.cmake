# Tests of the bulk importer's host against the server.
mirvo_add_test(core_bulkimport SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bulkimport.cpp
    LIBS core_preparation_test_support mirvo_import_engine_bulk import_engine_bulk_fixtures)

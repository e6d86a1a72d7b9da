# The host of the bulk importer and the main window's command that opens it.
target_sources(mirvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/bulkimportcommand.cpp ${CMAKE_CURRENT_LIST_DIR}/bulkimportcommand.h
    ${CMAKE_CURRENT_LIST_DIR}/bulkimporthost.cpp ${CMAKE_CURRENT_LIST_DIR}/bulkimporthost.h)
target_link_libraries(mirvo_core PUBLIC mirvo_import_engine_bulk)

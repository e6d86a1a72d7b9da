# The table exporter's test; workbooks are read back through the program's own reader.
mirvo_add_test(core_exporter SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exporter.cpp
    LIBS mirvo_core mirvo_value mirvo_workbook)

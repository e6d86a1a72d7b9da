# Tests of the main window, its commands and the registry of child windows.
mirvo_add_test(core_mainwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow.cpp
    LIBS mirvo_core)

# The table exporter's test; the written files are read back through libzip and pugixml.
mirvo_add_test(core_exporter SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exporter.cpp
    LIBS mirvo_core mirvo_value PkgConfig::LIBZIP PkgConfig::PUGIXML)

# The table exporter of mirvo_core: delimited text, and .xlsx workbooks through libxlsxwriter.
# Included by core/CMakeLists.txt once mirvo_core exists.
target_sources(mirvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/eexportererror.cpp ${CMAKE_CURRENT_LIST_DIR}/eexportererror.h
    ${CMAKE_CURRENT_LIST_DIR}/qorvexporter.cpp ${CMAKE_CURRENT_LIST_DIR}/qorvexporter.h
    ${CMAKE_CURRENT_LIST_DIR}/texportfield.cpp ${CMAKE_CURRENT_LIST_DIR}/texportfield.h
)
target_link_libraries(mirvo_core PUBLIC mirvo_value PRIVATE PkgConfig::XLSXWRITER)

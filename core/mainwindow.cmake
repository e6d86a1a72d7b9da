# The main window, its commands, the registry of child windows and record sheets, the image
# lists, and the program Mirvo itself.
target_sources(mirvo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/addeditbutton.cpp ${CMAKE_CURRENT_LIST_DIR}/addeditbutton.h
    ${CMAKE_CURRENT_LIST_DIR}/constraintvalidation.cpp ${CMAKE_CURRENT_LIST_DIR}/constraintvalidation.h
    ${CMAKE_CURRENT_LIST_DIR}/globalresourcestrings.cpp ${CMAKE_CURRENT_LIST_DIR}/globalresourcestrings.h
    ${CMAKE_CURRENT_LIST_DIR}/mainrights.cpp ${CMAKE_CURRENT_LIST_DIR}/mainrights.h
    ${CMAKE_CURRENT_LIST_DIR}/maintenancecommands.cpp ${CMAKE_CURRENT_LIST_DIR}/maintenancecommands.h
    ${CMAKE_CURRENT_LIST_DIR}/mirvoprogram.cpp ${CMAKE_CURRENT_LIST_DIR}/mirvoprogram.h
    ${CMAKE_CURRENT_LIST_DIR}/tdmglyphs.cpp ${CMAKE_CURRENT_LIST_DIR}/tdmglyphs.h
    ${CMAKE_CURRENT_LIST_DIR}/tfmain.cpp ${CMAKE_CURRENT_LIST_DIR}/tfmain.h
    ${CMAKE_CURRENT_LIST_DIR}/updatecheck.cpp ${CMAKE_CURRENT_LIST_DIR}/updatecheck.h
    ${CMAKE_CURRENT_LIST_DIR}/windowregistry.cpp ${CMAKE_CURRENT_LIST_DIR}/windowregistry.h
)

mirvo_add_program(Mirvo
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${PROJECT_SOURCE_DIR}/resources/mirvo.qrc
    LIBS mirvo_core)

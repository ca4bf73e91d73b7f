# Report generation: expressions, amounts in words, data sources, the runner
# and spreadsheet export. A library of its own on top of the template model.
suanpan_add_library(suanpan_reportgen
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ExpressCalc.cpp ${CMAKE_CURRENT_LIST_DIR}/ExpressCalc.h
    ${CMAKE_CURRENT_LIST_DIR}/prFormat.cpp ${CMAKE_CURRENT_LIST_DIR}/prFormat.h
    ${CMAKE_CURRENT_LIST_DIR}/prFunctions.cpp ${CMAKE_CURRENT_LIST_DIR}/prFunctions.h
    ${CMAKE_CURRENT_LIST_DIR}/prDataSource.cpp ${CMAKE_CURRENT_LIST_DIR}/prDataSource.h
    ${CMAKE_CURRENT_LIST_DIR}/prSheetExport.cpp ${CMAKE_CURRENT_LIST_DIR}/prSheetExport.h
    ${CMAKE_CURRENT_LIST_DIR}/prExecute.cpp ${CMAKE_CURRENT_LIST_DIR}/prExecute.h
  DEPS PkgConfig::XLSXWRITER
  PUBLIC_DEPS suanpan_reportengine suanpan_platform Qt6::Core Qt6::Gui Qt6::Widgets)

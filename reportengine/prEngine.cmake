# The engine library proper: template model, file layout, fonts, drawing,
# printers, page setup and preview.
set(_pr ${CMAKE_CURRENT_LIST_DIR})
# The model and its file layout are listed apart: the damaged-file test
# compiles them again with sanitizers.
set(SUANPAN_REPORT_MODEL_SOURCES
  ${_pr}/prReport.cpp
  ${_pr}/prEdit.cpp
  ${_pr}/prStream.cpp
  ${_pr}/prFonts.cpp
  CACHE INTERNAL "report model sources")

suanpan_add_library(suanpan_reportengine
  SOURCES
    ${_pr}/prReport.cpp ${_pr}/prReport.h
    ${_pr}/prEdit.cpp
    ${_pr}/prStream.cpp
    ${_pr}/prFonts.cpp ${_pr}/prFonts.h
    ${_pr}/prPaint.cpp ${_pr}/prPaint.h
    ${_pr}/prPageStream.h
    ${_pr}/prPrinter.cpp ${_pr}/prPrinter.h
    ${_pr}/prControl.cpp ${_pr}/prControl.h
    ${_pr}/prPreview.cpp ${_pr}/prPreview.h
    ${_pr}/prPageSetup.cpp ${_pr}/prPageSetup.h
    ${_pr}/prRuler.cpp ${_pr}/prRuler.h
    ${_pr}/prDesigner.cpp ${_pr}/prDesigner.h
    ${_pr}/prBillTemplate.cpp ${_pr}/prBillTemplate.h
  DEPS suanpan_platform
  PUBLIC_DEPS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

# The shared condition, report-condition, line-column and template-name dialogs.
suanpan_add_library(suanpan_dialogs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SearchCondition.cpp ${CMAKE_CURRENT_LIST_DIR}/SearchCondition.h
    ${CMAKE_CURRENT_LIST_DIR}/SetRange.cpp ${CMAKE_CURRENT_LIST_DIR}/SetRange.h
    ${CMAKE_CURRENT_LIST_DIR}/Search.cpp ${CMAKE_CURRENT_LIST_DIR}/Search.h
    ${CMAKE_CURRENT_LIST_DIR}/SetBillColumn.cpp ${CMAKE_CURRENT_LIST_DIR}/SetBillColumn.h
  PUBLIC_DEPS suanpan_shell suanpan_platform)

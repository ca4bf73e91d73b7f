# The shared condition, report-condition, line-column and template-name dialogs.
suanpan_add_library(suanpan_dialogs
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SearchCondition.cpp ${CMAKE_CURRENT_LIST_DIR}/SearchCondition.h
  PUBLIC_DEPS suanpan_shell suanpan_platform)

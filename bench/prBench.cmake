# Report engine: template load/save and page drawing to PDF.
suanpan_add_bench(bench_prreport SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_prreport.cpp
  DEPS suanpan_reportengine suanpan_platform Qt6::Widgets Qt6::PrintSupport)

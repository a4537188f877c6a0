# The fuzz targets, named here for the fuzz build that makes them and for the test that checks every
# row has its own. A file fuzz/<reader>_fuzz.cpp is the target fuzz_<reader>; each row file
# src/core/<format>row.cpp gets fuzz_row_<format> (its list entry and tag reader) and
# fuzz_save_<format> (its save and remove), both on files named *.<format>.
# Each entry is "<target>|<source under fuzz/>|<extension fuzzed, for a row target>".
file(GLOB fuzz_reader_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
set(VELMORA_FUZZ_TARGETS "")
foreach(source ${fuzz_reader_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" reader ${stem})
  list(APPEND VELMORA_FUZZ_TARGETS "fuzz_${reader}|${stem}.cpp|")
endforeach()
foreach(row_source ${VELMORA_ROW_SOURCES})
  get_filename_component(row_name ${row_source} NAME_WE)
  string(REGEX REPLACE "row$" "" format ${row_name})
  list(APPEND VELMORA_FUZZ_TARGETS "fuzz_row_${format}|row/rowread.cpp|.${format}"
                                   "fuzz_save_${format}|row/rowsave.cpp|.${format}")
endforeach()

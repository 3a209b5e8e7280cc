# tovu_add_subfolders([dir...]): adds each named folder below the current source folder that has a
# CMakeLists.txt, in the order given; without names, every such folder, in name order. A macro, so
# that what the folders set stays visible to the caller.
macro(tovu_add_subfolders)
  set(_tovu_subfolders ${ARGN})
  if(NOT _tovu_subfolders)
    file(GLOB _tovu_subfolders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _tovu_subfolders)
  endif()
  foreach(_tovu_subfolder IN LISTS _tovu_subfolders)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_tovu_subfolder}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_tovu_subfolder}/CMakeLists.txt)
      add_subdirectory(${_tovu_subfolder})
    endif()
  endforeach()
endmacro()

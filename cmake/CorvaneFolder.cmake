# corvane_add_folder(<library> <test-name>): adds the .cc files of the calling
# folder to <library>, and its *_test.cc files to one test executable.
# Fuzz targets (*_fuzz.cc) are built separately, see fuzz/.
function(corvane_add_folder lib test_name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cc$")
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz)\\.cc$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cc$")
  if(sources)
    target_sources(${lib} PRIVATE ${sources})
  endif()
  if(tests)
    corvane_test(${test_name} ${lib} ${tests})
  endif()
endfunction()

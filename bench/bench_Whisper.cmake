# The transcriber against whisper.cpp's own command-line program, on a generated model with the
# dimensions of base.en (the test-model generator of tests/support).
if(TARGET DictationSpeech)
  get_filename_component(whisper_prefix "${whisper_DIR}/../../.." ABSOLUTE)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/WhisperTestModel.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE DictationSpeech whisper)
  target_compile_definitions(${name} PRIVATE TALVEX_WHISPER_PREFIX="${whisper_prefix}")
  talvex_warnings(${name})
else()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

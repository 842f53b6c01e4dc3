target_link_libraries(${name} PRIVATE DictationAudio DictationLinux)

# Fails when a core source (the components, and the setup programs) includes
# an OS or OS-bound library header.
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.inc"
     "${SOURCE_DIR}/bootstrap/*.h" "${SOURCE_DIR}/bootstrap/*.cpp"
     "${SOURCE_DIR}/installer/*.h" "${SOURCE_DIR}/installer/*.cpp")
set(offenders "")
foreach(source ${sources})
  if(source MATCHES "/src/Platform/(linux|windows)/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  # The window components keep their Qt shell in a qt/ folder of their own.
  set(window_shell FALSE)
  if(source MATCHES "/(src/[^/]+|bootstrap|installer)/qt/")
    set(window_shell TRUE)
  endif()
  foreach(line ${lines})
    if(window_shell AND line MATCHES "<(QtCore|QtWidgets|QtGui|Q[A-Z])")
      continue()
    endif()
    if(line MATCHES "<(unistd|fcntl|dirent|termios|pthread|pwd|grp|dlfcn|poll|signal|windows|winbase|libsmbclient|curl/|acl/|sys/|linux/|systemd/|QtCore|QtWidgets|Q[A-Z])")
      list(APPEND offenders "${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "Core sources include OS headers:\n${text}")
endif()

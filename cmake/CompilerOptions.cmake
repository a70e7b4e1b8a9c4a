# Warnings and sanitizers for every target of the tree.
add_compile_options(-Wall -Wextra -Wpedantic)
# clang checks the lock annotations of src/platform/ThreadSafety.h: guarded fields, required and
# excluded locks, scoped holds (and the checks that clang still calls beta, clean here too).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wthread-safety -Wthread-safety-beta)
endif()
if(QT_WERROR)
  add_compile_options(-Werror)
endif()

if(QT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QT_SANITIZE must be empty, 'address' or 'thread', not '${QT_SANITIZE}'")
endif()

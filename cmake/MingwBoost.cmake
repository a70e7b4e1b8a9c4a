# boost 1.81 for the mingw-w64 build: the headers of Debian's libboost1.81-dev and the archives
# that scripts/mingw-boost.sh builds, as the imported targets that FindBoost gives on Linux, so
# that the layers link Boost::thread and its siblings the same way on both targets.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(QT_CACHE_DIR "$ENV{XDG_CACHE_HOME}/quor-talvek")
else()
  set(QT_CACHE_DIR "$ENV{HOME}/.cache/quor-talvek")
endif()
set(QT_MINGW_BOOST_DIR "${QT_CACHE_DIR}/mingw-boost-1.81" CACHE PATH
    "Output of scripts/mingw-boost.sh: include/boost and lib/libboost_*.a")

foreach(part IN ITEMS include/boost/version.hpp lib/libboost_thread.a lib/libboost_chrono.a
                      lib/libboost_filesystem.a lib/libboost_atomic.a)
  if(NOT EXISTS "${QT_MINGW_BOOST_DIR}/${part}")
    message(FATAL_ERROR "boost for mingw is missing ${QT_MINGW_BOOST_DIR}/${part}: run scripts/mingw-boost.sh "
                        "(or set QT_MINGW_BOOST_DIR to where it built it)")
  endif()
endforeach()

# include/ holds only the boost folder, never the whole system include directory, whose C
# headers would shadow the cross compiler's. Imported include directories are -isystem.
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QT_MINGW_BOOST_DIR}/include")

# system is header-only since boost 1.69.
add_library(Boost::system INTERFACE IMPORTED)
set_target_properties(Boost::system PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)

# qt_mingw_boost_library(<component> [<what its users also need>...])
function(qt_mingw_boost_library component)
  add_library(Boost::${component} STATIC IMPORTED)
  set_target_properties(Boost::${component} PROPERTIES
    IMPORTED_LOCATION "${QT_MINGW_BOOST_DIR}/lib/libboost_${component}.a"
    INTERFACE_LINK_LIBRARIES "Boost::headers;${ARGN}")
endfunction()

qt_mingw_boost_library(atomic)
qt_mingw_boost_library(chrono)
qt_mingw_boost_library(filesystem Boost::atomic bcrypt)
qt_mingw_boost_library(thread Boost::chrono)
# The archive was built as a static library; its headers must be told so.
set_property(TARGET Boost::thread APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS BOOST_THREAD_USE_LIB)

// The compiled part of boost's JSON library, header-only, built once into each camera library.
#include <boost/json/src.hpp>

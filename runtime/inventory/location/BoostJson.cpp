// The compiled part of boost's JSON library, header-only, built once into each stand-in.
#include <boost/json/src.hpp>

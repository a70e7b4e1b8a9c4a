// The compiled part of boost's JSON library, header-only, built into this library once.
#include <boost/json/src.hpp>

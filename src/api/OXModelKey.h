#pragma once

#include <cstddef>

namespace Orvex {

// One JSON key of a model class with the type name and element type name that the class
// gives the JSON helpers for it. Every generated class holds the table of its keys in
// processing order (OXName::jsonKeys), and the model factory's table points to it.
struct OXModelKey
{
    const char *key;
    const char *type;
    const char *elementType;
};

} // namespace Orvex

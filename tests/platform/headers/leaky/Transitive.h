/*
 * Holds a Json value, reaching nlohmann's header through an internal one.
 */
#pragma once

#include "leaky/internal/Json.h"

struct Transitive {
    Json value;
};

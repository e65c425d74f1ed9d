// Constants the engine's stages share.
#pragma once

namespace autoeq {

// pi as the engine's own trigonometry uses it (the bell design's constants are the library's).
constexpr double kPi = 3.141592653589793;

}  // namespace autoeq

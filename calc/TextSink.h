// A text handed over piece by piece: the writers of the curve's forms, the result file and the
// commands' output pass their text through one, so that a long text is never held whole.
#pragma once

#include <functional>
#include <string_view>

namespace tsc {

// Receives a text piece by piece, in order.
using TTextSink = std::function<void(std::string_view)>;

}  // namespace tsc

#pragma once
// How a hit count that stands far above the average is drawn in the lists of hits (the book list's hit
// column, the result lists' counts): in red, and further above also in bold. Each list reckons its own
// average.

namespace sorvane {

enum class THitEmphasis { None, Red, RedBold };

}  // namespace sorvane

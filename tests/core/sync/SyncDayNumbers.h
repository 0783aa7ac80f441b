#pragma once

namespace qm::test {

// Day numbers of the sync tests: 16 March 2023 at noon, and a second and an
// hour of day numbers.
constexpr double kNoon = 45001.5;
constexpr double kOneSecond = 1.0 / 86400;
constexpr double kOneHour = 1.0 / 24;

} // namespace qm::test

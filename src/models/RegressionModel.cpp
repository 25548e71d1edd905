/*
 * Gives the current moment as a local-time day number by reading the local clock fields as if they
 * were UTC.
 */
#include "RegressionModel.h"

#include <chrono>
#include <ctime>

TDateTime CurrentMoment() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Days from 30 December 1899 to 1 January 1970 is 25569.
  const std::time_t asUtc = timegm(&local);
  return 25569.0 + static_cast<double>(asUtc) / 86400.0;
}

#pragma once
// Shared by the benchmark programs: each case's own peak memory, and data
// that the peer script (bench/peers) rebuilds bit for bit in Python and R.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Every allocation of the program is counted (operator new is replaced in
// BenchSupport.cpp). TPeakMemory starts a case's count from what is live
// when it is made, after freeing the scratch blocks (Scratch.h) kept from
// earlier cases; Report sets the counter peak_MB to the most held beyond
// that at any moment since, so each case shows its own peak, not the
// process's peak so far.
class TPeakMemory {
public:
  TPeakMemory();
  void Report(benchmark::State& state) const;
  // Sets the counter `name` to what is held now beyond the start, in MB:
  // the size of what the case built and still keeps.
  void ReportHeld(benchmark::State& state, const char* name) const;

private:
  int64_t Baseline;
};

// Runs a peer's command line (through /bin/sh) as a process of its own:
// its resident peak in MB, or a negative number when it failed.
double RunPeerCommand(const std::string& command);

// Counter-based uniform numbers in [0, 1): the splitmix64 finaliser of
// seed + (i + 1) * 0x9E3779B97F4A7C15, top 53 bits.
inline double Uniform(uint64_t seed, uint64_t i) {
  uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1p-53;
}

// Nearly standard normal: twelve uniforms added in order, less 6.
inline double Normal(uint64_t seed, uint64_t i) {
  double sum = Uniform(seed, 12 * i);
  for (uint64_t k = 1; k < 12; ++k) sum += Uniform(seed, 12 * i + k);
  return sum - 6;
}

// Rounds half up the same way in every language (floor(v + 0.5)).
inline double RoundTo(double v, double unitsPerOne) { return std::floor(v * unitsPerOne + 0.5) / unitsPerOne; }

// Fixtures that hold the program's forms, windows or printer must end
// while the application object stands: a function-local static would end
// after main has returned and the application is gone, and crash the
// program at exit. BenchFixture<T>() makes its T on first use; main calls
// DropBenchFixtures() before its application object ends, which ends the
// fixtures in the reverse order of their making.
void AtDropBenchFixtures(std::function<void()> drop);
void DropBenchFixtures();
template <class T>
T& BenchFixture() {
  static std::unique_ptr<T> fixture;
  if (!fixture) {
    fixture = std::make_unique<T>();
    AtDropBenchFixtures([] { fixture.reset(); });
  }
  return *fixture;
}

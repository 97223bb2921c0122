// Running GDAL's command-line programs from a test: shell quoting, a command's output, and
// gdaltransform as the independent placement of pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

/// Single-quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Output (stdout) of a shell command; fails the test when it exits with an error.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int rc = ::pclose(pipe);
  EXPECT_EQ(rc, 0) << command;
  return out;
}

/// gdaltransform on file to or from WGS 84: pixels (x, y) to (lon, lat), or back with inverse.
/// Fails the test when it does not give one result per input.
inline std::vector<std::array<double, 2>> GdalTransform(const std::string& file,
                                                        const std::vector<std::array<double, 2>>& in,
                                                        bool inverse) {
  std::ostringstream input;
  input.precision(17);
  for (const auto& p : in) input << p[0] << ' ' << p[1] << '\n';
  const std::string out = Shell("printf %s " + Quote(input.str()) + " | gdaltransform " +
                                (inverse ? "-i " : "") + "-t_srs EPSG:4326 -output_xy " + Quote(file));
  std::istringstream lines(out);
  std::vector<std::array<double, 2>> result;
  double a = 0, b = 0;
  while (lines >> a >> b) result.push_back({a, b});
  EXPECT_EQ(result.size(), in.size()) << out;
  return result;
}

}  // namespace orv::test

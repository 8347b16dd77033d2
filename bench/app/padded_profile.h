// What the profile benchmarks share: extension entries padded as Chrome's own are, and a
// percentile of measured times.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace bench_profile {

using json = nlohmann::ordered_json;

// An extension entry padded the way Chrome's own are (permissions, granted hosts, manifest).
inline json entry(int i, const std::string& path, const std::string& name) {
  json e = {{"path", path}, {"location", 4}, {"state", 1}, {"creation_flags", 38}};
  json m = {{"name", name}, {"version", "1." + std::to_string(i)}, {"manifest_version", 3}};
  json hosts = json::array();
  for (int h = 0; h < 400; ++h) hosts.push_back("https://site" + std::to_string(i) + "-" + std::to_string(h) + ".example/*");
  m["host_permissions"] = hosts;
  e["manifest"] = m;
  e["granted_permissions"] = {{"api", {"storage", "tabs", "scripting"}}, {"explicit_host", hosts}};
  return e;
}

// The value below which a share p of the samples lie (nearest rank).
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace bench_profile

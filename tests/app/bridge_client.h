// The helper extension's side of one job's bridge, spoken over loopback HTTP with libcurl: what
// the window's tests and its benchmark play to drive a job.
#pragma once

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <string>

namespace bridge_client {

struct Answer {
  CURLcode rc = CURLE_OK;
  long status = 0;
  std::string body;
};

// One request with the job's token; a POST carries `body` as JSON.
inline Answer call(int port, const std::string& token, const std::string& method, const std::string& path,
                   const nlohmann::ordered_json& body = nullptr) {
  Answer a;
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_slist* h = curl_slist_append(nullptr, ("X-Token: " + token).c_str());
  h = curl_slist_append(h, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  const std::string data = body.is_null() ? std::string() : body.dump();
  if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, data.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* u) {
    static_cast<std::string*>(u)->append(p, s * n);
    return s * n;
  });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  a.rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return a;
}

}  // namespace bridge_client

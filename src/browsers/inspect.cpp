// The helper extension as Chrome's profile files record it: loaded, switched on, and what differs
// from the shipped copy; and the two light polls of the wizards.
//
// Shapes: a profile file that is missing, unreadable or not JSON is skipped. One that parses but
// whose top-level value is not an object, whose "extensions" is present but not an object, or
// whose "settings" is set but not an object makes inspect_extension and extension_state throw
// std::runtime_error; so does a stored manifest of our entry that cannot be compared.
#include <algorithm>
#include <set>

#include "browsers/browsers.h"
#include "browsers/chrome_files.h"

namespace browsers {

using detail::is_empty;
using detail::member;
using detail::read_json;
using detail::u8path;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProfileFiles[] = {"Secure Preferences", "Preferences"};

class ShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

fs::path profile_dir(const std::string& browser, const std::string& profile, const std::string& root) {
  const std::string base = root.empty() ? browser_entry(browser).root : root;
  return u8path(base) / u8path(profile);
}

// "extensions" -> "settings" of a parsed profile file; nullptr when it adds nothing.
const json* settings_of(const json& doc, const char* file) {
  if (!doc.is_object()) throw ShapeError(std::string(file) + ": not a JSON object");
  const json* ext = member(doc, "extensions");
  if (!ext) return nullptr;
  if (!ext->is_object()) throw ShapeError(std::string(file) + ": \"extensions\" is not an object");
  const json* settings = member(*ext, "settings");
  if (is_empty(settings)) return nullptr;
  if (!settings->is_object()) throw ShapeError(std::string(file) + ": \"extensions.settings\" is not an object");
  return settings;
}

// The entry's "path" in comparison form ("" when absent); none when it is not text.
std::optional<std::string> norm_path_of(const json& entry) {
  const json* p = member(entry, "path");
  if (!p) return _norm("");
  if (!p->is_string()) return std::nullopt;
  return _norm(p->get<std::string>());
}

bool is_number(const json* v, double n) { return v && v->is_number() && v->get<double>() == n; }

// Switched on: "state" (1 when absent) is 1 and "disable_reasons" is empty.
bool switched_on(const json& entry) {
  const json* state = member(entry, "state");
  return (!state || is_number(state, 1)) && is_empty(member(entry, "disable_reasons"));
}

// "location" is 4 (Chrome's code for an unpacked extension), null or absent.
bool unpacked_location(const json& entry) {
  const json* loc = member(entry, "location");
  return !loc || loc->is_null() || is_number(loc, 4);
}

// A value as text: texts as they are, the word None for null, other values as JSON.
std::string as_text(const json* v) {
  if (!v || v->is_null()) return "None";
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

// An object's members sorted by key (the keys of a parsed object are distinct).
std::vector<const json::object_t::value_type*> by_key(const json& obj) {
  std::vector<const json::object_t::value_type*> out;
  out.reserve(obj.size());
  for (const auto& m : obj.get_ref<const json::object_t&>()) out.push_back(&m);
  std::sort(out.begin(), out.end(), [](const auto* x, const auto* y) { return x->first < y->first; });
  return out;
}

// Equality of JSON values: texts exactly, lists element by element in order, objects key by key
// whatever the order of their keys (the parsed form keeps the file's order). Objects are matched
// in key order: a search of the other object per key would cost a wide one the square of its keys.
bool same(const json& a, const json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    const auto x = by_key(a), y = by_key(b);
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i]->first != y[i]->first || !same(x[i]->second, y[i]->second)) return false;
    return true;
  }
  if (a.is_array() && b.is_array())
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const json& x, const json& y) { return same(x, y); });
  return a == b;
}

// A list value of a manifest: [] when empty; throws when set but not a list.
const json& list_of(const json& obj, const char* key) {
  static const json none = json::array();
  const json* v = member(obj, key);
  if (is_empty(v)) return none;
  if (!v->is_array()) throw ShapeError(std::string("manifest: \"") + key + "\" is not a list");
  return *v;
}

std::vector<std::string> perms(const json& manifest, const char* key) {
  std::vector<std::string> out;
  for (const json& p : list_of(manifest, key)) out.push_back(as_text(&p));
  std::sort(out.begin(), out.end());  // byte order of UTF-8 is code-point order
  return out;
}

json sorted(json list) {
  std::sort(list.begin(), list.end());
  return list;
}

json scripts(const json& manifest) {
  json out = json::array();
  for (const json& cs : list_of(manifest, "content_scripts")) {
    if (!cs.is_object()) throw ShapeError("manifest: a content script is not an object");
    out.push_back(json::array({sorted(list_of(cs, "matches")), sorted(list_of(cs, "js"))}));
  }
  return out;
}

json service_worker(const json& manifest) {
  const json* bg = member(manifest, "background");
  if (is_empty(bg)) return nullptr;
  if (!bg->is_object()) throw ShapeError("manifest: \"background\" is not an object");
  const json* sw = member(*bg, "service_worker");
  return sw ? *sw : json(nullptr);
}

}  // namespace

std::vector<ExtensionIssue> _manifest_issues(const json& chrome_manifest, const std::string& src) {
  const std::optional<json> orig = read_json(u8path(src) / "manifest.json");
  // A shipped manifest that cannot be read, or is not an object, gives nothing to compare with.
  if (!orig || !orig->is_object()) return {};
  if (is_empty(&chrome_manifest)) return {};  // an entry without a stored manifest
  if (!chrome_manifest.is_object()) throw ShapeError("stored manifest is not an object");
  const json& cm = chrome_manifest;

  std::vector<ExtensionIssue> issues;
  for (const char* key : {"permissions", "host_permissions"})
    if (perms(cm, key) != perms(*orig, key)) issues.push_back({std::string("manifest_") + key, ""});
  if (!same(scripts(cm), scripts(*orig))) issues.push_back({"manifest_scripts", ""});
  if (!same(service_worker(cm), service_worker(*orig))) issues.push_back({"manifest_background", ""});
  const json* v_cm = member(cm, "version");
  const json* v_orig = member(*orig, "version");
  const json null_value = nullptr;
  if (!same(v_cm ? *v_cm : null_value, v_orig ? *v_orig : null_value))
    issues.push_back({"manifest_version", as_text(v_cm) + " \u2260 " + as_text(v_orig)});
  return issues;
}

ExtensionInfo inspect_extension(const std::string& browser, const std::string& profile, const std::string& folder,
                                const std::string& src, const std::string& root) {
  const fs::path dir = profile_dir(browser, profile, root);
  const std::string want = _norm(folder);

  json name = "";
  if (auto m = read_json(u8path(src) / "manifest.json"); m && m->is_object())
    if (const json* n = member(*m, "name")) name = *n;

  ExtensionInfo info;
  // Every entry by id in insertion order; an id seen in "Secure Preferences" keeps that entry.
  std::vector<json> docs;
  docs.reserve(std::size(kProfileFiles));
  std::vector<std::pair<std::string, const json*>> seen;
  std::set<std::string> ids;
  for (const char* file : kProfileFiles) {
    std::optional<json> doc = read_json(dir / file);
    if (!doc) continue;
    docs.push_back(std::move(*doc));
    const json* settings = settings_of(docs.back(), file);
    if (!settings) continue;
    for (const auto& [id, entry] : settings->items())
      if (entry.is_object() && ids.insert(id).second) seen.emplace_back(id, &entry);
  }

  const json* mine = nullptr;
  for (const auto& [id, entry] : seen) {
    const std::optional<std::string> p = norm_path_of(*entry);
    if (p && *p == want && unpacked_location(*entry)) {
      mine = entry;
      info.id = id;
      info.state = switched_on(*entry) ? "enabled" : "disabled";
      const json* stored = member(*entry, "manifest");
      const std::vector<ExtensionIssue> mi = _manifest_issues(stored ? *stored : json(nullptr), src);
      info.issues.insert(info.issues.end(), mi.begin(), mi.end());
      break;
    }
  }

  // Another extension of the same name loaded from some other folder.
  for (const auto& [id, entry] : seen) {
    if (mine && id == *info.id) continue;
    const json* manifest = member(*entry, "manifest");
    if (!is_empty(manifest) && !manifest->is_object()) continue;  // cannot be read: skipped
    const json* nm = is_empty(manifest) ? nullptr : member(*manifest, "name");
    const json nm_value = nm ? *nm : json("");
    if (is_empty(&name) || !same(nm_value, name)) continue;
    const json* path = member(*entry, "path");
    if (is_empty(path) || !path->is_string()) continue;
    if (_norm(path->get<std::string>()) != want) info.issues.push_back({"other_path", path->get<std::string>()});
  }

  if (info.state != "none") {
    const std::vector<ExtensionIssue> fi = folder_issues(folder, src);
    info.issues.insert(info.issues.end(), fi.begin(), fi.end());
  }
  return info;
}

std::string extension_state_of(const std::vector<std::optional<json>>& docs, const std::string& folder) {
  const std::string want = _norm(folder);
  std::string answer = "none";
  for (std::size_t i = 0; i < docs.size() && i < std::size(kProfileFiles); ++i) {
    if (!docs[i]) continue;
    const json* settings = settings_of(*docs[i], kProfileFiles[i]);
    if (!settings) continue;
    for (const auto& [id, entry] : settings->items()) {
      if (!entry.is_object()) continue;
      const std::optional<std::string> p = norm_path_of(entry);
      if (!p || *p != want) continue;
      if (switched_on(entry)) return "enabled";
      answer = "disabled";
    }
  }
  return answer;
}

std::string extension_state(const std::string& browser, const std::string& profile, const std::string& folder,
                            const std::string& root) {
  const fs::path dir = profile_dir(browser, profile, root);
  std::vector<std::optional<json>> docs;
  for (const char* file : kProfileFiles) {
    docs.push_back(read_json(dir / file));
    // The first file alone may settle it; the second is read only when it could change the answer.
    if (docs.size() == 1 && extension_state_of(docs, folder) == "enabled") return "enabled";
  }
  return extension_state_of(docs, folder);
}

bool dev_mode_on(const std::string& browser, const std::string& profile, const std::string& root) {
  const fs::path dir = profile_dir(browser, profile, root);
  for (const char* file : kProfileFiles) {
    const std::optional<json> doc = read_json(dir / file);
    if (!doc || !doc->is_object()) continue;
    const json* ext = member(*doc, "extensions");
    if (ext && !ext->is_object()) continue;
    const json* ui = ext ? member(*ext, "ui") : nullptr;
    if (ui && !ui->is_object()) continue;
    if (ui && !is_empty(member(*ui, "developer_mode"))) return true;
  }
  return false;
}

}  // namespace browsers

// Reading HLS playlists: attribute lists, reference resolution and the master playlist's choice.
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <charconv>
#include <stdexcept>

#include "video_dl/hls.h"
#include "video_dl/hls_text.h"
#include "video_dl/net.h"

namespace video_dl {

std::map<std::string, std::string> parse_attrs(std::string_view s) {
  // A name of A-Z, 0-9 and "-", "=", then a quoted value (commas inside belong to it) or else
  // the longest run without commas.
  static const QRegularExpression attr_re(QStringLiteral(R"(([A-Z0-9-]+)=("[^"]*"|[^,]*))"));
  std::map<std::string, std::string> out;
  const QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  auto it = attr_re.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    QString value = m.captured(2);
    qsizetype from = 0, to = value.size();
    while (from < to && value[from] == u'"') ++from;
    while (to > from && value[to - 1] == u'"') --to;
    out[m.captured(1).toStdString()] = value.mid(from, to - from).toStdString();
  }
  return out;
}

std::string _resolve_uri(const std::string& base, const std::string& ref) {
  const QUrl r(QString::fromStdString(ref));
  if (r.isValid() && !r.isRelative()) return ref;
  return QUrl(QString::fromStdString(base)).resolved(r).toString(QUrl::FullyEncoded).toStdString();
}

namespace {

// The text after a tag's first ":"; a tag without one is malformed.
std::string_view attr_text(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos)
    throw std::runtime_error("malformed playlist tag: " + std::string(line.substr(0, 80)));
  return line.substr(colon + 1);
}

std::optional<std::string> attr(const std::map<std::string, std::string>& a, const char* name) {
  auto it = a.find(name);
  if (it == a.end()) return std::nullopt;
  return it->second;
}

}  // namespace

HlsVariant best_hls_variant(const std::string& url, const JobContext& job) {
  GetOptions o;
  o.job = &job;
  const std::string text = http_get(url, o)->text();
  if (text.find("#EXT-X-STREAM-INF") == std::string::npos) return {url, std::nullopt, 0};
  const auto lines = _split_any_lines(text);

  // Audio group id (none for renditions without GROUP-ID) to the rendition's playlist URL: the
  // last rendition marked DEFAULT=YES, else the group's first.
  std::map<std::optional<std::string>, std::string> groups;
  for (const auto& line : lines) {
    if (!line.starts_with("#EXT-X-MEDIA") || line.find("TYPE=AUDIO") == std::string::npos)
      continue;
    const auto a = parse_attrs(attr_text(line));
    const auto uri = attr(a, "URI");
    if (!uri || uri->empty()) continue;
    const auto group = attr(a, "GROUP-ID");
    if (!groups.contains(group) || attr(a, "DEFAULT") == "YES")
      groups[group] = _resolve_uri(url, *uri);
  }

  std::optional<HlsVariant> best;
  long long best_bw = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("#EXT-X-STREAM-INF")) continue;
    const auto a = parse_attrs(attr_text(lines[i]));
    long long height = 0;
    if (const auto res = attr(a, "RESOLUTION"); res && res->find('x') != std::string::npos) {
      const auto x = res->find('x');
      const auto next = res->find('x', x + 1);
      height = _parse_whole(res->substr(x + 1, next == std::string::npos ? next : next - x - 1));
    }
    long long bw = 0;
    if (const auto b = attr(a, "BANDWIDTH"); b && !b->empty()) bw = _parse_whole(*b);
    HlsVariant v{_resolve_uri(url, _trim(lines[i + 1])), std::nullopt, height};
    if (auto g = groups.find(attr(a, "AUDIO")); g != groups.end()) v.audio_url = g->second;
    if (!best || std::pair(height, bw) > std::pair(best->height, best_bw)) {
      best = std::move(v);
      best_bw = bw;
    }
  }
  if (!best) return {url, std::nullopt, 0};
  return *best;
}

}  // namespace video_dl

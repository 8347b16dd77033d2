/*
 * Talks to a running Chromium through its debugging port, with blocking calls that each open their
 * own connection. A caller gets the port from port_of; eval then uses pages to find the target's
 * WebSocket address and sends the expression there. A failed connection or exchange gives an empty
 * array or no value instead of an exception, so tests can poll.
 */
#include "devtools.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>

namespace wizard_x {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using json = nlohmann::json;

std::optional<int> DevTools::port_of(const std::filesystem::path& user_data) {
  std::ifstream in(user_data / "DevToolsActivePort");
  int port = 0;
  if (in >> port && port > 0) return port;
  return std::nullopt;
}

json DevTools::pages() const {
  try {
    net::io_context ioc;
    tcp::socket sock(ioc);
    sock.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)});
    http::request<http::empty_body> req{http::verb::get, "/json/list", 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(sock, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    // With exceptions off, a malformed body parses to a discarded value, which is no array and so
    // yields no pages.
    json all = json::parse(res.body(), nullptr, false);
    json out = json::array();
    if (all.is_array())
      for (const json& t : all)
        if (t.value("type", "") == "page") out.push_back(t);
    return out;
  } catch (const std::exception&) {
    return json::array();
  }
}

std::optional<json> DevTools::eval(const std::string& url_prefix, const std::string& expr, bool await_result) const {
  std::string ws_url;
  for (const json& t : pages())
    if (t.value("url", "").rfind(url_prefix, 0) == 0) {
      ws_url = t.value("webSocketDebuggerUrl", "");
      break;
    }
  if (ws_url.empty()) return std::nullopt;
  // The search starts at index 5, past the scheme's own slashes; with port 9222 the next slash is
  // at index 19, where path begins.
  try {
    // ws://127.0.0.1:PORT/devtools/page/ID
    const std::string path = ws_url.substr(ws_url.find('/', std::string("ws://").size()));
    net::io_context ioc;
    beast::websocket::stream<tcp::socket> ws(ioc);
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)});
    ws.handshake("127.0.0.1:" + std::to_string(port_), path);
    // Without returnByValue an object would come back as a remote handle, with no value to read.
    const json cmd = {{"id", 1},
                      {"method", "Runtime.evaluate"},
                      {"params", {{"expression", expr}, {"returnByValue", true}, {"userGesture", true},
                                  {"awaitPromise", await_result}}}};
    ws.write(net::buffer(cmd.dump()));
    // Messages without id 1, such as events, are skipped. No time limit applies, so an awaited
    // promise must settle.
    for (;;) {
      beast::flat_buffer buf;
      ws.read(buf);
      const json msg = json::parse(beast::buffers_to_string(buf.data()), nullptr, false);
      if (msg.value("id", 0) != 1) continue;
      ws.close(beast::websocket::close_code::normal);
      const json& result = msg["result"];
      if (result.contains("exceptionDetails")) return std::nullopt;
      // An undefined result carries no value field and becomes JSON null, which differs from
      // nullopt.
      return result["result"].value("value", json());
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace wizard_x

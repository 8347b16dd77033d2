// A small HTTP/1.0 server on 127.0.0.1 that serves each connection on a thread of its own and
// hands every request to a handler. It knows nothing of jobs: one request per connection, the
// handler answers it (or gives it up without a reply), then the connection is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // ordered

// One request on one connection, as the handler sees it.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual const std::string& method() const = 0;
  virtual const std::string& target() const = 0;
  // The first header of that name, the name matched without regard to letter case.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // Up to n bytes of the body (fewer when the peer ends the connection first); throws on a
  // broken connection.
  virtual std::string read_body(std::size_t n) = 0;
  // Writes the one reply: the status line (HTTP/1.0, standard reason), the server's own
  // "Server" and "Date" lines, then headers in their order, then body. Throws when it fails.
  virtual void send(int status, const HeaderList& headers, const std::string& body) = 0;
};

using RequestHandler = std::function<void(HttpExchange&)>;

class LoopbackServer {
 public:
  // Binds 127.0.0.1 with a port the operating system picks; not serving yet. Throws on failure.
  explicit LoopbackServer(RequestHandler handler);
  // Shuts down, ends the connections still open and waits for their threads.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  // Starts the serving loop on a thread of its own.
  void serve_in_background();
  // Stops accepting connections and waits until the serving loop has ended; connections being
  // served run to their end on their own threads.
  void shutdown();

  struct State;

 private:
  std::shared_ptr<State> st_;
};

}  // namespace bridge

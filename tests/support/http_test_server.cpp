/*
 * Runs a small HTTP server over plain sockets for tests. The constructor binds a loopback port and
 * starts one thread, which accepts a connection, reads one request, records it, sends the canned
 * reply and closes. Connections are served one after another, so a delayed reply holds up the
 * next. Test code and the server thread share the replies and the recorded requests under mutex_,
 * while stop_ is atomic and ends the loop.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tvtest {

HttpTestServer::HttpTestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0) {
    ::close(listener_);
    // After a failure the server has no thread and port_ stays 0; the destructor checks for both
    // the thread and the listener.
    listener_ = -1;
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
  stop_ = true;
  // The thread is joined before the listener is closed, because serve() still polls that
  // descriptor.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string HttpTestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::set_reply(const std::string& path, CannedReply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

void HttpTestServer::set_default_reply(CannedReply reply) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(reply);
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> HttpTestServer::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  // requests() returns a copy, so the lock is not held while the paths are compared.
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void HttpTestServer::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void HttpTestServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The wait lasts at most 20 ms, so that stop_ is looked at again even when nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    handle(client);
    ::close(client);
  }
}

// Reads until the blank line that ends the headers, then as much body as Content-Length names. A
// client that goes quiet or closes before the blank line gets no answer and is not recorded.
void HttpTestServer::handle(int client) {
  std::string data;
  char buffer[65536];
  size_t header_end = std::string::npos;
  size_t content_length = 0;
  RecordedRequest request;
  auto read_more = [&] {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // One recv may bring part of a request or run past the headers, so the bytes are gathered in
    // data and searched there.
    data.append(buffer, size_t(n));
    return true;
  };
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos)
    if (!read_more()) return;
  {
    size_t line_end = data.find("\r\n");
    std::string first = data.substr(0, line_end);
    // "GET /a HTTP/1.1" has spaces at 3 and 6, which gives the method "GET" and the path "/a". A
    // query string stays part of the path.
    size_t s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
    request.method = first.substr(0, s1);
    request.path = first.substr(s1 + 1, s2 - s1 - 1);
    size_t at = line_end + 2;
    while (at < header_end) {
      size_t end = data.find("\r\n", at);
      std::string line = data.substr(at, end - at);
      at = end + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // Header names are case-insensitive in HTTP; lower case makes the lookup below work however
      // the client wrote them.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      request.headers[name] = line.substr(v);
    }
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
      content_length = std::strtoul(it->second.c_str(), nullptr, 10);
  }
  // The 4 is the length of the blank line's "\r\n\r\n". If the client stops early, the shorter
  // body is still recorded and answered.
  while (data.size() < header_end + 4 + content_length)
    if (!read_more()) break;
  request.body = data.substr(header_end + 4, content_length);

  CannedReply reply;
  {
    std::lock_guard lock(mutex_);
    auto it = replies_.find(request.path);
    // The reply is copied, so the delay and the sending below run without the lock and a test can
    // go on calling the server.
    reply = it != replies_.end() ? it->second : default_reply_;
    requests_.push_back(request);
  }
  // Sleeping in 10 ms slices lets a stop cut the delay short; a delay of 25 takes three slices.
  for (int waited = 0; waited < reply.delay_ms && !stop_; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                    " Canned\r\nContent-Type: " + reply.content_type +
                    "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + reply.body;
  size_t sent = 0;
  while (sent < out.size()) {
    // send may take just part of the reply, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error instead of a signal that would end the test process.
    ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
}

std::vector<std::pair<std::string, std::string>> parse_form(const std::string& body) {
  auto decode = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  if (body.empty()) return fields;
  size_t at = 0;
  // The <= keeps an empty last field: "a=1&" gives ("a", "1") and then ("", "").
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + at, end - at);
    size_t eq = pair.find('=');
    // The split is at the first '=', so "a=b=c" has the value "b=c"; a field without '=' gets an
    // empty value.
    fields.emplace_back(decode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    at = end + 1;
  }
  return fields;
}

std::string form_value(const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& name) {
  for (auto& [n, v] : fields)
    if (n == name) return v;
  return "<absent>";
}

}  // namespace tvtest

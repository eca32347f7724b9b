#pragma once
// A small HTTP server on 127.0.0.1 for tests: it takes one request per connection on a thread of
// its own, records it, and answers with what the test set for the path (or the default answer).
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tvtest {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct CannedReply {
  int status = 200;
  std::string body;
  std::string content_type = "text/html; charset=UTF-8";
  int delay_ms = 0;  // waits this long before answering (cut short when the server stops)
};

class HttpTestServer {
 public:
  HttpTestServer();  // listens on a port the system chooses
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "/") const;

  void set_reply(const std::string& path, CannedReply reply);
  void set_default_reply(CannedReply reply);
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear();

 private:
  void serve();
  void handle(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, CannedReply> replies_;
  CannedReply default_reply_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A form body split back into its fields, percent-decoded, in order.
std::vector<std::pair<std::string, std::string>> parse_form(const std::string& body);
// The value of the first field named `name`; "<absent>" when there is none.
std::string form_value(const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& name);

}  // namespace tvtest

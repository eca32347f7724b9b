#pragma once
// HTTP on libcurl's multi interface, polled once a frame, so that every reply is handed over on the
// main loop. Two kinds of request: form posts with a text reply, and picture downloads that become
// run-time sprites. A failure (no network, time-out, refused address, server error) is a reply like
// any other, never an exception or a dialog.
//
//   auto result = tv::http_post(engine(), url, {{"TablePOST", "level_3"}});
//   const tv::HttpResult* r = result.get();
//   co_await tv::wait_until([r] { return r->done; });
//   if (r->reply.ok) ...
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace tv {

struct HttpReply {
  bool ok = false;  // transfer finished with a 2xx status
  long status = 0;  // HTTP status; 0 when no answer came
  std::string body;
  std::string error;  // what went wrong, for the log; empty when ok
};

// Fields of a form post in the order they are sent; a name may repeat ("allFriendsPOST[]").
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The state of one request for a routine to wait on: `done` turns true on the main loop.
struct HttpResult {
  bool done = false;
  HttpReply reply;
  std::string sprite;  // picture downloads: the sprite made, empty when there is none
  static std::shared_ptr<HttpResult> failed(std::string error);
};

class HttpClient : public Module {
 public:
  // Time-outs come from the build settings "http_connect_timeout" and "http_total_timeout"
  // (seconds; 10 and 30 when not set).
  explicit HttpClient(Engine& engine);
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  static constexpr std::size_t kMaxImageBytes = 4 * 1024 * 1024;
  // Decoded pictures larger than this on either side are refused (a small file can claim a huge
  // picture).
  static constexpr int kMaxImageSide = 4096;

  // A POST of application/x-www-form-urlencoded fields; `done` gets the text reply.
  void post_form(std::string url, FormFields fields, std::function<void(const HttpReply&)> done);
  std::shared_ptr<HttpResult> post_form(std::string url, FormFields fields);
  // Downloads a picture (http or https only, at most kMaxImageBytes), decodes it and registers it
  // as a sprite; `done` gets the sprite's name, or "" when there is no picture.
  void get_image(std::string url, std::function<void(const std::string& sprite_name)> done);
  std::shared_ptr<HttpResult> get_image(std::string url);

  // Requests sent and not yet answered.
  std::size_t in_flight() const;

  // The body of a form post: name=value pairs joined by "&", both percent-encoded.
  static std::string encode_form(const FormFields& fields);
  // Refuses every address that is not http:// or https://.
  static bool allowed_url(const std::string& url);

  void end_of_frame() override { poll(); }
  // Moves transfers along and hands over the finished ones.
  void poll();

 private:
  struct Transfer;
  // libcurl is loaded with the first request; false when it cannot be.
  bool started();
  void start(std::unique_ptr<Transfer> transfer);
  void finish(Transfer& transfer, int curl_code);
  void complete_image(Transfer& transfer);
  void deliver(Transfer& transfer);

  Engine& engine_;
  void* multi_ = nullptr;  // CURLM*
  bool start_failed_ = false;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  // Failures found before sending, handed over at the next poll like every other reply.
  std::vector<std::unique_ptr<Transfer>> refused_;
  long picture_count_ = 0;
};

// Through the engine's HttpClient; without one, the request fails at once.
std::shared_ptr<HttpResult> http_post(Engine& engine, std::string url, FormFields fields);
std::shared_ptr<HttpResult> http_get_image(Engine& engine, std::string url);

}  // namespace tv
